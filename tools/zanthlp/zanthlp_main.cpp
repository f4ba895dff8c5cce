// zanthlp: compiles a plain-text help source into the editor's help file ZANT.HLP.
#include <string>
#include <string_view>
#include <vector>

#include "common/formats/help_file.h"
#include "common/version.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "tools/zanthlp/help_compiler.h"

namespace {

using namespace zant;
namespace dos = plat::dos;

constexpr std::string_view kUsage =
    "zanthlp - compiles a help source into the editor's help file\n"
    "\n"
    "Usage:\n"
    "  zanthlp [-o OUTPUT] SOURCE    writes OUTPUT (default ZANT.HLP in the current directory)\n"
    "  zanthlp --help | --version    this text, or the program's name and version\n"
    "\n"
    "Source lines:\n"
    "  .topic NUMBER NAME   starts a topic (NUMBER 0-65535, the help context; NAME 1-39\n"
    "                       characters, unique, no [ ] { } \\)\n"
    "  .# text              a comment\n"
    "  ..text               a text line starting with a dot\n"
    "  anything else        text of the current topic, at most 51 characters a line\n"
    "\n"
    "Markup in text: {1} {3} {4} {5} switch the colour up to the end of the line (5 is\n"
    "plain, 4 headings, 1 and 3 highlights); [[Name]] links to the topic Name;\n"
    "\\\\ \\{ \\[ \\] stand for themselves.\n"
    "\n"
    "Mistakes are reported as SOURCE:LINE: message; then nothing is written and the exit\n"
    "status is 1. The output is replaced only once it has been written completely.\n";

void err(const std::string& text) { plat::con::err(text + "\n"); }

int usage(const std::string& why) {
    err("zanthlp: " + why);
    err("Try 'zanthlp --help'.");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    plat::init(argc, argv);
    std::string source;
    std::string output = "ZANT.HLP";
    const auto& args = plat::args();
    // Options are handled in order, so --help or --version returns at once even after other
    // options, and a later -o replaces the file name of an earlier one.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& s = args[i];
        if (s == "-h" || s == "--help") {
            plat::con::out(std::string(kUsage));
            return 0;
        } else if (s == "--version") {
            plat::con::out(version_line("zanthlp"));
            return 0;
        } else if (s == "-o" || s == "--output") {
            // Advancing i here takes the next argument as the file name, and the loop's own
            // increment then steps past it; when no argument follows, this is a usage error.
            if (++i == args.size()) return usage(s + " needs a file name");
            output = args[i];
        } else if (!s.empty() && s[0] == '-') {
            return usage("unknown option " + s);
        } else if (source.empty()) {
            source = s;
        } else {
            return usage("one source at a time");
        }
    }
    // Without a source there is nothing to compile; the output name alone is not enough.
    if (source.empty()) return usage("no source named");

    auto text = dos::read_file(source);
    if (!text.ok()) {
        err(source + ": Couldn't open file");
        return 1;
    }
    // The file's bytes are viewed as characters without copying, so chars is valid only while text
    // lives.
    const std::string_view chars(reinterpret_cast<const char*>(text.value.data()),
                                 text.value.size());
    const editor::HelpCompileResult result = editor::compile_help_source(chars);
    // Every error is reported, each as SOURCE:LINE: message, before the run stops, so one pass
    // shows all mistakes.
    for (const editor::HelpSourceError& e : result.errors) {
        err(source + ":" + std::to_string(e.line) + ": " + e.message);
    }
    if (!result.errors.empty()) return 1;
    // Reached only when the source compiled without errors; nothing is written otherwise.
    const std::vector<uint8_t> bytes = ui::write_help_file(result.topics);
    // Any status other than kOk ends with exit status 1; the usage text says the old output is
    // replaced only after a complete write.
    if (dos::write_file_safely(output, bytes) != dos::kOk) {
        err(output + ": Error saving file");
        return 1;
    }
    return 0;
}
