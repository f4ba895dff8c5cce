// The Import menu's commands that write the listing as an ASCII listing and build a listing from
// one.
#pragma once

namespace zant::editor {

// "Save to ASCII": asks for the file name (the listing's, with ".lst", in lower case), asks
// "File already exists" with Replace (the old file kept as .lbk) or Append, and writes it.
void save_to_ascii_command();

// "Load from ASCII": picks a ".lst", asks "Save altered listing ?", and builds the listing NAME.ZNT
// with its screen file NAME.SCR in the current directory, asking before replacing them (the old
// ones are kept as .bak and .bks). Nothing on disk changes unless the whole file was read.
void load_from_ascii_command();

}  // namespace zant::editor
