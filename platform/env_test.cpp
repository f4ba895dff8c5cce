/*
 * Checks the DOS view of the process environment. ScopedEnv sets real variables before a
 * testing::Harness is made in each test, and puts them back when the test ends. The tests cover
 * PATH translation, hidden and empty values, exact names, the COMSPEC fallback, and set/block
 * round trips.
 */
#include "platform/env.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/testing.h"

namespace zant::plat::env {
namespace {

// Sets process variables for one test and puts the old values back.
class ScopedEnv {
  public:
    void set(const char* name, const char* value) {
        const char* old = ::getenv(name);
        // Saves whether the variable existed and its old value before changing it; a null value
        // unsets the variable instead of setting it.
        saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // Restores in reverse order, so a name set twice in one test ends with the value it had
        // before the first set.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had) {
                ::setenv(it->name.c_str(), it->value.c_str(), 1);
            } else {
                ::unsetenv(it->name.c_str());
            }
        }
    }

  private:
    struct Saved {
        std::string name;
        bool had;
        std::string value;
    };
    std::vector<Saved> saved_;
};

TEST(Env, DosViewOfTheEnvironment) {
    ScopedEnv e;
    e.set("PATH", "/usr/local/bin:/usr/bin");
    e.set("ZANT_T_EMPTY", "");
    // With COMSPEC unset and SHELL set, reset_env fills COMSPEC from SHELL, so "/bin/zsh" is
    // expected below.
    e.set("COMSPEC", nullptr);
    e.set("SHELL", "/bin/zsh");
    e.set("ZANT_HANDOFF", "99");
    testing::Harness h;
    EXPECT_EQ(get("PATH"), std::optional<std::string>("/usr/local/bin;/usr/bin"));
    EXPECT_EQ(get("ZANT_T_EMPTY"), std::nullopt);  // DOS cannot hold an empty value
    EXPECT_EQ(get("path"), std::nullopt);          // names are exact
    EXPECT_EQ(get("COMSPEC"), std::optional<std::string>("/bin/zsh"));
    EXPECT_EQ(get("ZANT_HANDOFF"), std::nullopt);  // the layer's own
    set("NEW", "x");
    auto b = block();
    EXPECT_NE(std::find(b.begin(), b.end(), "NEW=x"), b.end());
    set("NEW", "");
    EXPECT_EQ(get("NEW"), std::nullopt);
}

TEST(Env, EmptyComspecStaysUnset) {
    ScopedEnv e;
    // An empty COMSPEC still counts as present, so no fallback is appended, and get reports the
    // stored empty value as unset.
    e.set("COMSPEC", "");
    testing::Harness h;
    EXPECT_EQ(get("COMSPEC"), std::nullopt);
}

}  // namespace
}  // namespace zant::plat::env
