// The editor's settings kept across runs in Zant.CFG (in the current directory): the options, the
// places of its windows, and the place, colours and frame style of every menu and list.
#pragma once

namespace zant::editor {

// At start-up, after the toolkit and the lists have their initial state: a missing file keeps the
// defaults silently; a foreign, old or damaged file keeps them with message 180 and is rewritten at
// the next exit. The LCD word can switch the LCD scheme on, never off.
void config_load();
// At every end of the editor (also before it hands over to the runtime): writes the file when it
// is missing or a setting changed since it was loaded; a failure shows message 195 and leaves the
// old file as it was.
void config_save();

}  // namespace zant::editor
