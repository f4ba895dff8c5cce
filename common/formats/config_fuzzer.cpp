// Feeds arbitrary bytes to the configuration reader: it must refuse or accept cleanly, and what it
// accepts must keep every value in range and write back to a file it reads the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "common/formats/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zant::ui;
    Config config;
    const ConfigDecode r = decode_config(std::span<const uint8_t>(data, size), config);
    if (r.status != ConfigStatus::Ok) return 0;
    if (config.dictionary_size < kMinDictionarySize ||
        config.dictionary_size > kMaxDictionarySize || config.rule_stack_size < kMinRuleStackSize ||
        config.rule_stack_size > kMaxRuleStackSize) {
        std::abort();
    }
    for (const auto& d : config.shared_lists) {
        if (d[0] >= kScreenCols || d[1] >= kScreenRows || d[8] >= 8) std::abort();
    }
    const auto bytes = encode_config(config);
    Config again;
    const ConfigDecode r2 = decode_config(bytes, again);
    if (r2.status != ConfigStatus::Ok || r2.repaired || encode_config(again) != bytes) std::abort();
    return 0;
}
