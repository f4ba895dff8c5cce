// Validation of stored token streams: one bounded walk that tracks the bracket frames.
#include "common/expr/validate.h"

#include <vector>

#include "common/expr/code_block.h"
#include "common/expr/functions.h"
#include "common/listing/listing.h"

namespace zant::expr {
namespace {

// One open bracket during the walk. A "[" right after an array token carries that array's
// dimensions, so its "]" can check the count of subscripts.
struct Frame {
    uint8_t open;        // TK_LPAREN or TK_LBRACKET
    int dimensions = 0;  // of the array the "[" subscripts; 0 for a plain bracket
    int items = 1;       // subscripts or "#" marks seen so far (commas + 1)
    bool marks = false;  // a whole-array argument: "#" marks only
};

template <typename ShapeOf>
bool variable_fits(uint8_t code, uint16_t number, size_t count, const ShapeOf& shape_of) {
    // Checked before shape_of is called, so shape_of only sees numbers below `count`; an array
    // token also needs at least one dimension.
    if (number >= count) return false;
    const VariableShape v = shape_of(number);
    switch (code) {
        case TK_NUMVAR: return v.is_number() && !v.is_array();
        case TK_STRVAR: return v.is_string() && !v.is_array();
        case TK_NUMARRAY: return v.is_number() && v.is_array() && v.dimensions() > 0;
        case TK_STRARRAY: return v.is_string() && v.is_array() && v.dimensions() > 0;
        default: return false;
    }
}

template <typename ShapeOf>
bool walk(std::span<const uint8_t> tokens, size_t count, const ShapeOf& shape_of) {
    std::vector<Frame> frames;
    uint8_t prev = TK_END;  // previous token other than a space
    int pending_array = 0;  // dimensions of an array token still waiting for its "["
    size_t offset = 0;
    Token t;
    while (true) {
        // A token cut short, or a stream that ends before any TK_END, makes the block invalid.
        if (!read_token(tokens, offset, t)) return false;
        offset = t.next;
        // Spaces are skipped before prev is updated, so "[ #" counts as "#" directly after "[".
        if (t.code == TK_SPACE) continue;
        // An array token must be followed by its "[" with only spaces between; pending_array is
        // above zero then, because variable_fits required a dimension.
        if (pending_array != 0 && t.code != TK_LBRACKET) return false;
        // Once a frame holds "#", only further "#", commas and its "]" may appear in it.
        if (!frames.empty() && frames.back().marks && t.code != TK_HASH && t.code != TK_COMMA &&
            t.code != TK_RBRACKET)
            return false;
        switch (t.code) {
            // Valid only with every bracket closed; a pending array was already refused above.
            case TK_END: return frames.empty();
            case TK_FUNC:
                if (t.operand >= kFunctionCount) return false;
                break;
            case TK_NUMVAR:
            case TK_STRVAR:
                if (!variable_fits(t.code, t.operand, count, shape_of)) return false;
                break;
            case TK_NUMARRAY:
            case TK_STRARRAY:
                if (!variable_fits(t.code, t.operand, count, shape_of)) return false;
                pending_array = shape_of(t.operand).dimensions();
                break;
            case TK_NUMFIELD:
            case TK_STRFIELD:
                // The operand names the work area: kCurrentWorkArea or the number of a plain
                // numeric variable.
                if (t.operand != kCurrentWorkArea &&
                    !variable_fits(TK_NUMVAR, t.operand, count, shape_of))
                    return false;
                break;
            case TK_LPAREN: frames.push_back({TK_LPAREN}); break;
            case TK_LBRACKET:
                frames.push_back({TK_LBRACKET, pending_array});
                pending_array = 0;
                break;
            case TK_RPAREN:
                // Bracket kinds must match here, although place_operator lets "]" close "(".
                if (frames.empty() || frames.back().open != TK_LPAREN) return false;
                frames.pop_back();
                break;
            case TK_RBRACKET: {
                if (frames.empty() || frames.back().open != TK_LBRACKET) return false;
                const Frame& f = frames.back();
                // A subscript or mark list needs exactly one item per dimension: for a
                // one-dimensional array, "[1]" passes and "[1,2]" (items 2) fails. A plain "["
                // takes any count.
                if ((f.dimensions != 0 || f.marks) && f.items != f.dimensions) return false;
                frames.pop_back();
                break;
            }
            case TK_COMMA:
                // A comma outside all brackets counts toward nothing.
                if (!frames.empty()) ++frames.back().items;
                break;
            case TK_HASH: {
                // The evaluator takes "#" as the whole array under the innermost "[": it must
                // stand alone in each place of an array's own bracket.
                if (frames.empty() || frames.back().dimensions == 0) return false;
                Frame& f = frames.back();
                if (prev != TK_LBRACKET && prev != TK_COMMA) return false;
                // The first "#" must be the frame's first item, so "[1,#]" fails (items 2), while
                // "[#,#]" passes for two dimensions.
                if (!f.marks && f.items != 1) return false;
                f.marks = true;
                break;
            }
            default: break;
        }
        prev = t.code;
    }
}

}  // namespace

bool validate_code_block(std::span<const uint8_t> tokens,
                         std::span<const VariableShape> variables) {
    // The lambda indexes `variables` without a check; walk calls it only for numbers that
    // variable_fits has accepted.
    return walk(tokens, variables.size(), [&](uint16_t n) { return variables[n]; });
}

bool validate_code_block(const listing::Listing& listing, std::span<const uint8_t> tokens) {
    // Builds each shape from the listing entry's type and three dimensions.
    return walk(tokens, listing.variables.size(), [&](uint16_t n) {
        const listing::Variable& v = listing.variables[n];
        return VariableShape{v.type, v.dim1, v.dim2, v.dim3};
    });
}

}  // namespace zant::expr
