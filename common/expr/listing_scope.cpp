// ListingScope: the VariableScope of a real listing.
#include "common/expr/listing_scope.h"

namespace zant::expr {

std::optional<uint16_t> ListingScope::find_variable(std::string_view name) const {
    const listing::VarNode* node = listing_->find_var_node(name);
    if (node == listing_->vars.nil() || node->var < 0) return std::nullopt;
    return static_cast<uint16_t>(node->var);
}

VariableShape ListingScope::variable_shape(uint16_t number) const {
    const listing::Variable* v = listing_->variable(number);
    if (v == nullptr) return {};
    return {v->type, v->dim1, v->dim2, v->dim3};
}

std::string_view ListingScope::variable_name(uint16_t number) const {
    return listing_->variable_name(number);
}

CreateStatus ListingScope::create_variable(std::string_view name, VariableShape shape,
                                           uint16_t& number) {
    if (listing_->variable_count() >= listing::kMaxVariables) return CreateStatus::TooMany;
    listing::CreateResult r =
        listing_->create_variable(name, static_cast<uint8_t>(shape.type & ~kTypeArrayBit),
                                  shape.dim1, shape.dim2, shape.dim3);
    if (r.message != 0 || r.variable == nullptr) return CreateStatus::OutOfMemory;
    number = static_cast<uint16_t>(r.variable - listing_->variables.data());
    return CreateStatus::Ok;
}

// Only the newest variable can be taken back: numbers are dense and handed out in order. Its
// name node stays in the tree, deleted, as a deleted variable's does.
void ListingScope::remove_created_variable(uint16_t number) {
    if (number + 1u != listing_->variables.size()) return;
    listing::VarNode* node = listing_->find_var_node(listing_->variable_name(number));
    if (node != listing_->vars.nil()) {
        node->flags |= listing::kNodeDeleted;
        node->var = -1;
    }
    listing_->variables.pop_back();
}

}  // namespace zant::expr
