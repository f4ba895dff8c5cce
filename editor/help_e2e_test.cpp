// The bundled help file: built beside zant, found by the editor, showing the topic of the place F1
// is pressed in and following its links; and a topic for every help context the code sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/expr/messages.h"
#include "common/formats/help_file.h"
#include "common/ui/messages.h"
#include "editor/messages.h"
#include "tests/e2e/e2e.h"

namespace zant::editor {
namespace {

namespace fs = std::filesystem;

const std::string kBuiltHelp = std::string(ZANT_BINARY_DIR) + "/bin/ZANT.HLP";

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The built help file as the editor reads it.
struct BuiltHelp {
    std::vector<uint8_t> file = read_bytes(kBuiltHelp);
    ui::HelpIndex index;
    ui::HelpIndexStatus status = ui::read_help_index(file, file.size(), index);

    ui::HelpPage page(const ui::HelpEntry& e) const {
        if (e.offset + e.text_bytes() > file.size()) return {};
        return ui::layout_help_topic(
            std::span<const uint8_t>(file).subspan(e.offset, e.text_bytes()), index.key);
    }
    // The characters of line `n` of a topic, as the window shows them.
    std::string line(uint16_t number, size_t n = 0) const {
        const ui::HelpEntry* e = ui::find_help_topic(index.entries, number);
        if (e == nullptr) return "<no topic " + std::to_string(number) + ">";
        const ui::HelpPage p = page(*e);
        if (n >= p.line_starts.size()) return "<no line " + std::to_string(n) + ">";
        std::string s;
        for (size_t i = p.line_starts[n]; i < p.line_end(n); ++i) {
            if (p.text[i] > 5 && p.text[i] != 13) s.push_back(static_cast<char>(p.text[i]));
        }
        return s;
    }
};

using e2e::shows;

// The main menu's topic, then the topic of its first link, then the File menu's topic; `program`
// and `env` say how the editor is started and where it finds the help file.
void check_help_session(const e2e::Sandbox& box, const std::string& program,
                        const std::map<std::string, std::string>& env) {
    const BuiltHelp help;
    ASSERT_EQ(help.status, ui::HelpIndexStatus::Ok);
    const ui::HelpEntry* main_menu = ui::find_help_topic(help.index.entries, uint16_t{149});
    ASSERT_NE(main_menu, nullptr);
    const ui::HelpPage main_page = help.page(*main_menu);
    ASSERT_FALSE(main_page.links.empty());
    const ui::HelpEntry* linked =
        ui::find_help_topic(help.index.entries, main_page.links[0].target);
    ASSERT_NE(linked, nullptr);

    e2e::RunOptions o;
    o.keys = "{F1}{Dump main}{Enter}{Dump link}{Esc}{Alt-F}{F1}{Dump file}{Esc}{Esc}{Alt-X}";
    o.env = env;
    const e2e::RunResult r = box.run(program, o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Zant help system"));
    for (size_t n : {0, 1}) {
        EXPECT_TRUE(shows(r.dumps[0], help.line(149, n))) << r.dumps[0].body;
        EXPECT_TRUE(shows(r.dumps[1], help.line(linked->number, n))) << r.dumps[1].body;
        EXPECT_FALSE(shows(r.dumps[1], help.line(149, n))) << r.dumps[1].body;
        EXPECT_TRUE(shows(r.dumps[2], help.line(137, n))) << r.dumps[2].body;
    }
}

// As the README starts it: the help file lies beside the program.
TEST(HelpE2e, TheBuiltEditorFindsItsHelpBesideIt) {
    e2e::Sandbox box;
    check_help_session(box, "zant", {});
}

// A copy of the editor elsewhere finds the built help file along ZANT.
TEST(HelpE2e, TheHelpFileIsFoundAlongZant) {
    e2e::Sandbox box;
    fs::create_directories(box.dir() + "/help");
    fs::copy_file(kBuiltHelp, box.dir() + "/help/ZANT.HLP");
    check_help_session(box, e2e::lone_program("zant"), {{"ZANT", "C:\\HELP"}});
}

// The editor installed as `cmake --install` lays it out, PREFIX/bin/zant with its help file in
// PREFIX/share/zant (left out when `with_help` is false); returns the program's path.
std::string install_editor(const e2e::Sandbox& box, const std::string& prefix, bool with_help) {
    const fs::path root = fs::path(box.dir()) / prefix;
    fs::create_directories(root / "bin");
    fs::copy_file(e2e::program_path("zant"), root / "bin" / "zant");
    if (with_help) {
        fs::create_directories(root / "share" / "zant");
        fs::copy_file(kBuiltHelp, root / "share" / "zant" / "ZANT.HLP");
    }
    return (root / "bin" / "zant").string();
}

// Installed, the editor finds its help in share/zant with no ZANT set, also when started through a
// symbolic link from another directory: the tree is found from the program's real location.
TEST(HelpE2e, AnInstalledEditorFindsItsHelpInShareZant) {
    for (const bool through_link : {false, true}) {
        SCOPED_TRACE(through_link ? "through a link" : "as installed");
        e2e::Sandbox box;
        std::string program = install_editor(box, "usr", true);
        if (through_link) {
            fs::create_directories(box.dir() + "/links");
            fs::create_symlink(program, box.dir() + "/links/zant");
            program = box.dir() + "/links/zant";
        }
        check_help_session(box, program, {{"ZANT", ""}});
    }
}

// An installed tree that lost its help file: F1 gives the help system's message, and the editor
// goes on and ends normally.
TEST(HelpE2e, AMissingHelpFileInAnInstalledTreeIsReported) {
    e2e::Sandbox box;
    e2e::RunOptions o;
    o.keys = "{F1}{Dump help}{Esc}{Esc}{Alt-X}";
    o.env = {{"ZANT", ""}};
    const e2e::RunResult r = box.run(install_editor(box, "usr", false), o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Unable to locate help file")) << r.dumps[0].body;
    EXPECT_FALSE(shows(r.dumps[0], "Zant help system")) << r.dumps[0].body;
}

// F1 while a message waits on the bottom row explains that message.
TEST(HelpE2e, F1OnAMessageExplainsIt) {
    const BuiltHelp help;
    e2e::Sandbox box;
    e2e::RunOptions o;
    o.keys = "{Alt-L}{Down*3}{Enter}{Dump message}{F1}{Dump help}{Esc}{Esc}{Esc}{Alt-X}";
    const e2e::RunResult r = box.run("zant", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "No unused screens available"));
    EXPECT_TRUE(shows(r.dumps[1], "Zant help system"));
    EXPECT_TRUE(shows(r.dumps[1], help.line(ui::msg::kNoUnusedScreens, 1))) << r.dumps[1].body;
}

// The help context numbers the editor and the toolkit set in code, read from their sources: named
// constants kHelp... = N, lists of them, `help_context = N` and `set_help_context(N)`.
std::set<int> contexts_in_code() {
    const std::regex named(R"(constexpr\s+int\s+kHelp\w*\s*=\s*(\d+)\s*;)");
    const std::regex list(R"(kHelp\s*=\s*\{([0-9,\s]+)\})");
    const std::regex assigned(R"(help_context\s*=\s*(\d+)\s*;)");
    const std::regex set(R"(set_help_context\((\d+)\))");
    const std::regex number(R"(\d+)");
    std::set<int> found;
    for (const char* dir : {"editor", "editor/designer", "common/ui", "common/expr"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(ZANT_SOURCE_DIR) / dir)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with("_test.cpp") || !(name.ends_with(".cpp") || name.ends_with(".h")))
                continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string code = text.str();
            for (const std::regex* re : {&named, &assigned, &set}) {
                for (std::sregex_iterator m(code.begin(), code.end(), *re), end; m != end; ++m) {
                    found.insert(std::stoi((*m)[1]));
                }
            }
            for (std::sregex_iterator m(code.begin(), code.end(), list), end; m != end; ++m) {
                const std::string numbers = (*m)[1];
                for (std::sregex_iterator n(numbers.begin(), numbers.end(), number); n != end;
                     ++n) {
                    if (const int v = std::stoi(n->str()); v != 0) found.insert(v);
                }
            }
        }
    }
    return found;
}

TEST(HelpE2e, EveryHelpContextOfTheCodeHasATopic) {
    const BuiltHelp help;
    ASSERT_EQ(help.status, ui::HelpIndexStatus::Ok) << kBuiltHelp;
    std::set<int> contexts = contexts_in_code();
    // The scan must keep seeing the menus, the lists and the designer, or it proves nothing.
    for (int known : {0, 100, 131, 137, 149, 158, 162, 127})
        EXPECT_TRUE(contexts.count(known)) << known;
    contexts.insert(ui::kHelpNotFoundTopic);
    contexts.insert(ui::kHelpOnHelpTopic);
    // A message shown on the bottom row is the help context while it waits for a key.
    for (ui::MessageTable table : {ui::toolkit_messages(), editor_messages()}) {
        for (const ui::Message& m : table) contexts.insert(m.number);
    }
    for (int n = 0; n < 1000; ++n) {
        if (!expr::compiler_message(n).empty()) contexts.insert(n);
    }
    for (int context : contexts) {
        EXPECT_NE(ui::find_help_topic(help.index.entries, static_cast<uint16_t>(context)), nullptr)
            << "no help topic " << context;
    }
    // Every link of the file leads somewhere.
    for (const ui::HelpEntry& e : help.index.entries) {
        for (const ui::HelpLink& l : help.page(e).links) {
            EXPECT_NE(ui::find_help_topic(help.index.entries, l.target), nullptr)
                << e.name << " -> " << l.target;
        }
    }
}

}  // namespace
}  // namespace zant::editor
