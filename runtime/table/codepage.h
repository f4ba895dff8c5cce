// Code pages of tables. The engine and everything above it keep text in code page 437; byte 29
// of a table's header (its language driver id) names the code page of the table's own text, and
// the text of a table in another code page is translated on its way in and out. Translation is
// byte for byte, so field and key lengths never change.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zant::table {

// ORDER: the tables of codepage_tables.cpp follow this order after Cp437.
enum class CodePage : uint8_t { Cp437, Cp850, Cp852, Cp866, Cp1250, Cp1251, Cp1252 };

// The code page a header mark names; 437 for zero and for marks of code pages not known here,
// whose text then passes untranslated.
CodePage codepage_of_mark(uint8_t mark);
// The number of a code page (437, 850, ...), for messages and tests.
int codepage_number(CodePage cp);

// Text of code page `cp` into code page 437, in place; a character 437 lacks becomes "?".
void codepage_to_437(CodePage cp, uint8_t* text, size_t n);
// Text of code page 437 into code page `cp`, in place; a character `cp` lacks becomes "?".
// Returns how many characters did.
size_t codepage_from_437(CodePage cp, uint8_t* text, size_t n);
// Text of one code page into another through code page 437; returns the characters that became
// "?" on the way.
size_t codepage_convert(CodePage from, CodePage to, uint8_t* text, size_t n);

}  // namespace zant::table
