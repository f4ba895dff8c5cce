// The built-in function table: the 184 functions of the language with their argument types and
// screen flags, in the one order both programs share (a compiled TK_FUNC stores the index), plus
// name look-up and the display case of the names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zant::expr {

// The language's built-ins; an index compiled by the editor names the same function at run time.
inline constexpr size_t kFunctionCount = 184;

// One built-in. arg_types has one letter per argument:
//   n number, t string, v number or string,
//   a any whole array, b/c/d whole 1/2/3-dimensional array (numeric or string),
//   0 any whole numeric array, 1/2/3 numeric array of 1/2/3 dimensions,
//   w any whole string array, x/y/z string array of 1/2/3 dimensions.
// A name ending in "$" returns a string, every other function a number.
struct FunctionEntry {
    std::string_view name;  // the "upper" display case spelling
    std::string_view arg_types;
    uint8_t screen_flag;  // 1: reads or changes the application's screen
};

// clang-format off
// Sorted by name, case-insensitively with only a-z folded (find_function relies on it).
inline constexpr std::array<FunctionEntry, kFunctionCount> kFunctionTable = {{
    // name        argTypes  screen   index
    {"ABS",       "n",       0},  // 0
    {"ACOS",      "n",       0},  // 1
    {"AND",       "nn",      0},  // 2
    {"ARavg",     "1nn",     0},  // 3
    {"ARcount",   "bnn",     0},  // 4
    {"ARinit",    "a",       0},  // 5
    {"ARmax",     "1nn",     0},  // 6
    {"ARmin",     "1nn",     0},  // 7
    {"ARsize",    "an",      0},  // 8
    {"ARstd",     "1nn",     0},  // 9
    {"ARsum",     "1nn",     0},  // 10
    {"ARvar",     "1nn",     0},  // 11
    {"ASIN",      "n",       0},  // 12
    {"ATAN",      "n",       0},  // 13
    {"ATTRXY",    "nn",      1},  // 14
    {"BEEP",      "nn",      0},  // 15
    {"BOX",       "nnnnnn",  1},  // 16
    {"BTand",     "nn",      0},  // 17
    {"BTnot",     "n",       0},  // 18
    {"BTor",      "nn",      0},  // 19
    {"BTshl",     "nn",      0},  // 20
    {"BTshr",     "nn",      0},  // 21
    {"BTxor",     "nn",      0},  // 22
    {"CEIL",      "n",       0},  // 23
    {"CHAR$",     "n",       0},  // 24
    {"CHARXY$",   "nn",      1},  // 25
    {"CLS",       "",        1},  // 26
    {"CODE",      "t",       0},  // 27
    {"COS",       "n",       0},  // 28
    {"CTERM",     "nnn",     0},  // 29
    {"DBappend",  "",        0},  // 30
    {"DBavg",     "tnn",     0},  // 31
    {"DBbottom",  "",        0},  // 32
    {"DBcloseall","",        0},  // 33
    {"DBclosedbf","",        0},  // 34
    {"DBclosendx","n",       0},  // 35
    {"DBcount",   "tnn",     0},  // 36
    {"DBcountflds","",        0},  // 37
    {"DBdelete",  "",        0},  // 38
    {"DBdeleted", "",        0},  // 39
    {"DBexact",   "n",       0},  // 40
    {"DBgo",      "n",       0},  // 41
    {"DBlocate",  "tvnn",    0},  // 42
    {"DBmax",     "tnn",     0},  // 43
    {"DBmin",     "tnn",     0},  // 44
    {"DBmkdbf",   "tnxx11",  0},  // 45
    {"DBmkndx",   "tt",      1},  // 46
    {"DBnext",    "",        0},  // 47
    {"DBpack",    "",        0},  // 48
    {"DBprev",    "",        0},  // 49
    {"DBrecall",  "n",       0},  // 50
    {"DBreccount","",        0},  // 51
    {"DBrecno",   "",        0},  // 52
    {"DBreindex", "n",       0},  // 53
    {"DBreplace", "tv",      0},  // 54
    {"DBrnum",    "t",       0},  // 55
    {"DBrseek",   "nv",      0},  // 56
    {"DBrstr$",   "t",       0},  // 57
    {"DBseek",    "v",       0},  // 58
    {"DBseldbf",  "n",       0},  // 59
    {"DBselndx",  "n",       0},  // 60
    {"DBskip",    "n",       0},  // 61
    {"DBstd",     "tnn",     0},  // 62
    {"DBstruct",  "xx11",    0},  // 63
    {"DBsum",     "tnn",     0},  // 64
    {"DBtop",     "",        0},  // 65
    {"DBusedbf",  "t",       0},  // 66
    {"DBusendx",  "t",       0},  // 67
    {"DBvar",     "tnn",     0},  // 68
    {"DBzap",     "",        0},  // 69
    {"DEG",       "n",       0},  // 70
    {"DISPLAY",   "t",       1},  // 71
    {"DIV",       "nn",      0},  // 72
    {"DTdate",    "nnn",     0},  // 73
    {"DTdate$",   "n",       0},  // 74
    {"DTdatevalue","t",       0},  // 75
    {"DTday$",    "n",       0},  // 76
    {"DTdayno",   "n",       0},  // 77
    {"DTdayofyear","n",       0},  // 78
    {"DTformat",  "ntt",     0},  // 79
    {"DThourno",  "n",       0},  // 80
    {"DTminuteno","n",       0},  // 81
    {"DTmonth$",  "n",       0},  // 82
    {"DTmonthno", "n",       0},  // 83
    {"DTnow",     "",        0},  // 84
    {"DTsecondno","n",       0},  // 85
    {"DTsetdate", "n",       0},  // 86
    {"DTsettime", "n",       0},  // 87
    {"DTtime",    "nnn",     0},  // 88
    {"DTtime$",   "n",       0},  // 89
    {"DTtimevalue","t",       0},  // 90
    {"DTyearno",  "n",       0},  // 91
    {"EQV",       "nn",      0},  // 92
    {"ERclear",   "",        0},  // 93
    {"ERmsg$",    "",        0},  // 94
    {"ERnum",     "",        0},  // 95
    {"ERok",      "",        0},  // 96
    {"ERwatch",   "n",       0},  // 97
    {"ESCWATCH",  "n",       0},  // 98
    {"EXACT",     "n",       0},  // 99
    {"EXP",       "n",       0},  // 100
    {"FALSE",     "",        0},  // 101
    {"FILL",      "nnnnt",   1},  // 102
    {"FIND",      "tt",      0},  // 103
    {"FLOOR",     "n",       0},  // 104
    {"FV",        "nnn",     0},  // 105
    {"GOTOXY",    "nn",      1},  // 106
    {"HELP",      "n",       0},  // 107
    {"IIF",       "nnn",     0},  // 108
    {"IIF$",      "ntt",     0},  // 109
    {"IMP",       "nn",      0},  // 110
    {"INIT",      "",        0},  // 111
    {"INPUT",     "nnnnn",   1},  // 112
    {"INPUT$",    "nnnt",    1},  // 113
    {"INVERSE",   "nnnn",    1},  // 114
    {"KBclear",   "",        0},  // 115
    {"KBlast",    "",        0},  // 116
    {"KBread",    "",        0},  // 117
    {"KBready",   "",        0},  // 118
    {"KBwait",    "n",       0},  // 119
    {"LEFT$",     "tn",      0},  // 120
    {"LENGTH",    "t",       0},  // 121
    {"LOAD",      "t",       1},  // 122
    {"LOADSCR",   "tnn",     1},  // 123
    {"LOG",       "n",       0},  // 124
    {"LOG10",     "n",       0},  // 125
    {"LOWER$",    "t",       0},  // 126
    {"MAX",       "nn",      0},  // 127
    {"MID$",      "tnn",     0},  // 128
    {"MIN",       "nn",      0},  // 129
    {"MOD",       "nn",      0},  // 130
    {"NOT",       "n",       0},  // 131
    {"OR",        "nn",      0},  // 132
    {"OScd",      "t",       0},  // 133
    {"OScmd",     "t",       1},  // 134
    {"OScopy",    "tt",      0},  // 135
    {"OSdel",     "t",       0},  // 136
    {"OSdir",     "tnx111",  0},  // 137
    {"OSdrive",   "t",       0},  // 138
    {"OSdriveok", "t",       0},  // 139
    {"OSexists",  "t",       0},  // 140
    {"OSmd",      "t",       0},  // 141
    {"OSnumber",  "",        0},  // 142
    {"OSrd",      "t",       0},  // 143
    {"OSren",     "tt",      0},  // 144
    {"OSstat",    "1",       0},  // 145
    {"OSwd$",     "",        0},  // 146
    {"OUTPUT",    "t",       0},  // 147
    {"PAINT",     "nnnnnn",  1},  // 148
    {"PAUSE",     "n",       0},  // 149
    {"PEEK",      "nn",      1},  // 150
    {"PEEKW",     "nn",      1},  // 151
    {"PI",        "",        0},  // 152
    {"PMT",       "nnn",     0},  // 153
    {"POKE",      "nnn",     1},  // 154
    {"POKEW",     "nnn",     1},  // 155
    {"POPSCR",    "",        1},  // 156
    {"POW",       "nn",      0},  // 157
    {"PUSHSCR",   "",        1},  // 158
    {"PV",        "nnn",     0},  // 159
    {"QUIT",      "",        1},  // 160
    {"RAD",       "n",       0},  // 161
    {"RAND",      "",        0},  // 162
    {"RATE",      "nnn",     0},  // 163
    {"REPEAT$",   "tn",      0},  // 164
    {"REPLACE$",  "tnnt",    0},  // 165
    {"RIGHT$",    "tn",      0},  // 166
    {"ROUND",     "nn",      0},  // 167
    {"SEED",      "n",       0},  // 168
    {"SIN",       "n",       0},  // 169
    {"SLN",       "nnn",     0},  // 170
    {"SOUNDEX$",  "t",       0},  // 171
    {"SQRT",      "n",       0},  // 172
    {"STRING$",   "nnn",     0},  // 173
    {"SUFFIX$",   "n",       0},  // 174
    {"SYD",       "nnnn",    0},  // 175
    {"TAN",       "n",       0},  // 176
    {"TERM",      "nnn",     0},  // 177
    {"TRIM$",     "tn",      0},  // 178
    {"TRUE",      "",        0},  // 179
    {"UPPER$",    "t",       0},  // 180
    {"VALUE",     "t",       0},  // 181
    {"VERSION",   "",        0},  // 182
    {"XOR",       "nn",      0},  // 183
}};
// clang-format on

// Compares names as the listing does: a-z folded to upper case, other bytes unsigned; a prefix
// sorts first. Returns <0, 0 or >0.
constexpr int compare_names(std::string_view a, std::string_view b) {
    auto fold = [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return (u >= 'a' && u <= 'z') ? u - ('a' - 'A') : u;
    };
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        int d = static_cast<int>(fold(a[i])) - static_cast<int>(fold(b[i]));
        if (d != 0) return d;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The index of the built-in named `name` (any letter case), or nullopt. A binary search, which
// the sorted table allows; usable while compiling, so code that needs a particular built-in can
// name it instead of carrying its number.
constexpr std::optional<uint16_t> find_function(std::string_view name) {
    size_t lo = 0, hi = kFunctionCount;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        int c = compare_names(name, kFunctionTable[mid].name);
        if (c == 0) return static_cast<uint16_t>(mid);
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return std::nullopt;
}

// Never defined: reaching it while compiling stops the build at the misspelt name.
void name_is_not_a_builtin_function();

// The index of the built-in named `name`, fixed while compiling: a name missing from the table
// is a build error where it is written, never a wrong or absent function at run time.
consteval uint16_t function_index(std::string_view name) {
    std::optional<uint16_t> index = find_function(name);
    if (!index) name_is_not_a_builtin_function();
    return *index;
}

// The entry's name in the current display case. REQUIRES: index < kFunctionCount.
std::string_view function_name(size_t index);
std::string_view function_arg_types(size_t index);
uint8_t function_screen_flag(size_t index);

// "Function ----- case": upper shows family prefixes (AR BT DB DT ER KB OS) in capitals and the
// rest small (DBappend, OSwd$), every other name in capitals (ABS, LEFT$); lower shows all small.
enum class FunctionCase : uint8_t { Upper, Lower };
void apply_function_case(FunctionCase which);
FunctionCase current_function_case();

}  // namespace zant::expr
