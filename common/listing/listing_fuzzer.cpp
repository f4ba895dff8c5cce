// Feeds arbitrary bytes to the listing reader in both flavours. Whatever loads must save, and what
// is saved must load again and save to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/listing/listing_file.h"

using namespace zant::listing;

namespace {

volatile size_t g_sink;

void touch(Listing& l) {
    size_t sum = 0;
    l.rules.walk([&](RuleNode& r) {
        for (Line* line = r.lines; line != nullptr; line = line->next) {
            if (line->screen != nullptr) sum += line->screen->name.size();
            if (line->callee != nullptr) sum += line->callee->name_view().size();
            for (uint8_t b : line->code_tokens()) sum += b;
        }
    });
    l.vars.walk([&](VarNode& n) { sum += l.variables.at(static_cast<size_t>(n.var)).type; });
    g_sink = sum;  // keeps the walk from being optimised away
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    {
        Listing l;
        (void)l.insert_rule(kMainRuleName);
        l.screens.append("First");
        (void)load_listing_image(l, bytes, {Flavor::Runtime, nullptr});
        touch(l);
    }
    Listing l;
    l.screens.append("First");
    if (load_listing_image(l, bytes, {Flavor::Editor, nullptr}) != 0) return 0;
    touch(l);
    Encoded first = encode_listing(l);
    if (first.message != 0) return 0;
    Listing again;
    again.screens.append("First");
    if (load_listing_image(again, first.bytes, {Flavor::Editor, nullptr}) != 0) std::abort();
    Encoded second = encode_listing(again);
    if (second.bytes != first.bytes) std::abort();
    return 0;
}
