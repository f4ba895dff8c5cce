// Loading and saving a large listing: 5,000 rules of 10 lines each (condition and assignment code,
// rule calls, screen lines and group breaks) over 500 variables.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/listing/listing_file.h"

namespace {

using namespace zant::listing;

constexpr int kRules = 5000;
constexpr int kLinesPerRule = 10;
constexpr int kVariables = 500;

// Builds 20 screens and 500 variables, where every index divisible by 3 is a string (VAR0, VAR3,
// …). The main rule is inserted first and pushed last, so `rules` holds 5000 entries with main at
// index 4999.
void build(Listing& l) {
    for (int s = 0; s < 20; ++s) l.screens.append("Screen " + std::to_string(s));
    for (int v = 0; v < kVariables; ++v) {
        (void)l.create_variable("VAR" + std::to_string(v), v % 3 == 0 ? kVarString : kVarNumber);
    }
    std::vector<RuleNode*> rules;
    (void)l.insert_rule(kMainRuleName);
    for (int r = 1; r < kRules; ++r)
        rules.push_back(l.insert_rule("Rule number " + std::to_string(r)));
    rules.push_back(l.find_rule(kMainRuleName));
    // A typical condition: VARn > 12.5 & VARm$ = "yes"
    std::vector<uint8_t> tokens = {0x1C, 0,    0,    0x18, 0x03, 0x18, 0x23, 0,   0,   0,    0,
                                   0,    0,    0x29, 0x40, '1',  '2',  '.',  '5', 0,   0x18, 0x07,
                                   0x18, 0x1D, 0,    0,    0x05, 0x1B, 'y',  'e', 's', 0,    0x00};
    for (size_t i = 0; i < rules.size(); ++i) {
        Line* last = nullptr;
        for (int k = 0; k < kLinesPerRule; ++k) {
            Line* line = l.new_line(rules[i]);
            switch (k % 5) {
                case 0:
                case 1:
                    tokens[1] = static_cast<uint8_t>((i + k) % kVariables);
                    line->code = l.make_code(tokens);
                    line->word =
                        make_line_word(kPayloadCode, k == 0 ? kLineCondition : kLineAssign);
                    break;
                case 2:
                    line->callee = rules[(i * 7 + k) % rules.size()];
                    line->word = make_line_word(kPayloadRule, kLineCall);
                    break;
                case 3:
                    // Screen numbers run 1 to 20, matching the 20 screens appended above.
                    line->screen = l.screens.by_number(static_cast<uint16_t>(1 + i % 20));
                    line->word = make_line_word(kPayloadScreen, kLineDialog);
                    break;
                default: break;  // an empty line: the next group starts with Or
            }
            // The first line of each rule links after null; each later one links after its
            // predecessor.
            l.link_line(line, last);
            last = line;
        }
    }
}

// The encoded file is made once and shared by every load and encode benchmark.
const std::vector<uint8_t>& listing_file() {
    static const std::vector<uint8_t> bytes = [] {
        Listing l;
        build(l);
        return encode_listing(l).bytes;
    }();
    return bytes;
}

void load(benchmark::State& state, Flavor flavor) {
    const std::vector<uint8_t>& file = listing_file();
    for (auto _ : state) {
        Listing l;
        // Each fresh listing gets 20 screens before loading, as many as the numbers 1 to 20 the
        // screen lines were built with.
        for (int s = 0; s < 20; ++s) l.screens.append("Screen");
        if (load_listing_image(l, file, {flavor, nullptr}) != 0) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(l.main_rule);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
    state.counters["file_bytes"] = static_cast<double>(file.size());
    // An iteration-invariant rate inverted gives seconds per rule. For example, a 50 ms load works
    // out to 10 µs per rule.
    state.counters["per_rule"] = benchmark::Counter(
        kRules, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LoadListingRuntime(benchmark::State& state) { load(state, Flavor::Runtime); }
void BM_LoadListingEditor(benchmark::State& state) { load(state, Flavor::Editor); }
BENCHMARK(BM_LoadListingRuntime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadListingEditor)->Unit(benchmark::kMillisecond);

void BM_EncodeListing(benchmark::State& state) {
    Listing l;
    for (int s = 0; s < 20; ++s) l.screens.append("Screen");
    // The listing is loaded once, outside timing, so the loop measures `encode_listing` alone.
    // Bytes processed are counted in the size of the original file.
    if (load_listing_image(l, listing_file(), {Flavor::Editor, nullptr}) != 0) {
        state.SkipWithError("load failed");
        return;
    }
    for (auto _ : state) {
        Encoded e = encode_listing(l);
        benchmark::DoNotOptimize(e.bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * listing_file().size()));
}
BENCHMARK(BM_EncodeListing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
