// The listing's variables as the compiler and render_code see them.
#pragma once

#include "common/expr/variables.h"
#include "common/listing/listing.h"

namespace zant::expr {

// Looks names up in the listing's variable tree and shapes in its variable table. In the editor it
// also creates variables (numbered next, marked as created since the load) and takes back the
// ones a failed compilation created. The listing must outlive the scope.
class ListingScope : public VariableScope {
  public:
    explicit ListingScope(listing::Listing& listing) : listing_(&listing) {}

    std::optional<uint16_t> find_variable(std::string_view name) const override;
    VariableShape variable_shape(uint16_t number) const override;
    std::string_view variable_name(uint16_t number) const override;
    CreateStatus create_variable(std::string_view name, VariableShape shape,
                                 uint16_t& number) override;
    void remove_created_variable(uint16_t number) override;

  private:
    listing::Listing* listing_;
};

}  // namespace zant::expr
