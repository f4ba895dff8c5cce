// What each operator does, said once for every part that needs it: the evaluator computes with
// it (scanning a stream and replaying a recorded one), the compiler runs the operator stack dry
// with it to refuse lines the evaluator could not hold. Inline, because the replay of numbers is
// the runtime's hottest loop.
//
//   operator_priority  how tightly an operator-stack entry binds
//   place_operator     where a new operator goes: what it makes apply first, whether it waits
//   arith              a op b for two numbers (comparisons, & |, * / + -)
//   holds              a comparison, given how its operands order (strings; numbers go by arith)
//   logical_not        "!" of its operand read as a 16-bit integer
//   compare_text       how two strings order, exactly or ignoring case (EXACT switches)
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/expr/code_block.h"

namespace zant::expr {

// Entries of the evaluator's operator stack; deeper nesting is refused when a line is compiled.
inline constexpr size_t kOperatorStackEntries = 50;

// Function i waits on the operator stack as this plus i.
inline constexpr uint16_t kFunctionOperatorBase = 25;

// Two numbers closer than this compare equal; a difference of exactly this is neither equal nor
// unequal.
inline constexpr double kEqualTolerance = 1e-13;

// Higher binds tighter. Equal priorities group from the left (2^3^2 is 64). Everything that is not
// an operator token (functions, subscripts, the variable number under a subscript) binds as "^".
constexpr int operator_priority(uint16_t code) {
    switch (code) {
        case TK_LPAREN:
        case TK_LBRACKET: return 1;
        case TK_RPAREN:
        case TK_RBRACKET:
        case TK_ASSIGN: return 2;
        case TK_OR: return 3;
        case TK_AND: return 4;
        case TK_LT:
        case TK_LE:
        case TK_GT:
        case TK_GE:
        case TK_EQ:
        case TK_NE: return 5;
        case TK_ADD:
        case TK_SUB: return 6;
        case TK_MUL:
        case TK_DIV: return 7;
        case TK_COMMA: return 8;
        default: return 9;
    }
}

constexpr bool is_open_bracket(uint16_t code) { return code == TK_LPAREN || code == TK_LBRACKET; }

// Places operator `op` on `stack`: applies what waits there with a priority at least as high,
// then waits itself. A comma reduces down to its bracket and never waits; a closing bracket drops
// its opening one (a function or subscript beneath stays pending). The stack provides
//   bool empty(); uint16_t top(); void push(uint16_t); void drop();  -- drop removes the top
//   bool apply();      -- takes the top off and applies it; false when the evaluation must stop
//   void malformed();  -- a bracket met where none may be: the evaluator stops its scan there
template <class Stack>
inline void place_operator(Stack& stack, uint16_t op) {
    if (stack.empty() || is_open_bracket(op)) {
        stack.push(op);
        return;
    }
    const int p = operator_priority(op);
    for (;;) {
        const uint16_t top = stack.top();
        if (p <= operator_priority(top)) {
            if (is_open_bracket(top)) {
                stack.malformed();
                return;
            }
        } else if (op == TK_COMMA && !is_open_bracket(top)) {
            // reduce, as for a lower priority
        } else if ((op == TK_RPAREN || op == TK_RBRACKET) && is_open_bracket(top)) {
            stack.drop();
            return;
        } else {
            if (op != TK_COMMA) stack.push(op);
            return;
        }
        if (!stack.apply()) return;
        if (stack.empty()) {
            if (op != TK_RPAREN && op != TK_COMMA) stack.push(op);
            return;
        }
    }
}

// Whether comparison `op` holds for operands that order as `order` (negative, 0, positive).
constexpr bool holds(uint16_t op, int order) {
    switch (op) {
        case TK_LT: return order < 0;
        case TK_LE: return order <= 0;
        case TK_GT: return order > 0;
        case TK_GE: return order >= 0;
        case TK_EQ: return order == 0;
        default: return order != 0;  // TK_NE
    }
}

// a op b for two numbers into `out`; truths are 1.0 and 0.0. False, leaving `out` alone, where the
// evaluator must step in: division by exactly 0 (an error with the result 0) and "^" (the power
// function it is given reports math errors), and any code that is not a two-number operator.
inline bool arith(uint16_t op, double a, double b, double& out) {
    switch (op) {
        // A NaN is neither below nor above anything, so <= and >= hold for it.
        case TK_LT: out = a < b ? 1.0 : 0.0; return true;
        case TK_LE: out = a > b ? 0.0 : 1.0; return true;
        case TK_GT: out = a > b ? 1.0 : 0.0; return true;
        case TK_GE: out = a < b ? 0.0 : 1.0; return true;
        case TK_EQ: out = std::fabs(a - b) < kEqualTolerance ? 1.0 : 0.0; return true;
        case TK_NE: out = std::fabs(a - b) > kEqualTolerance ? 1.0 : 0.0; return true;
        // Both operands are already evaluated: & and | decide on both, and take both.
        case TK_AND: out = a != 0.0 && b != 0.0 ? 1.0 : 0.0; return true;
        case TK_OR: out = a != 0.0 || b != 0.0 ? 1.0 : 0.0; return true;
        case TK_MUL: out = a * b; return true;
        case TK_DIV:
            if (b == 0.0) return false;
            out = a / b;
            return true;
        case TK_ADD: out = a + b; return true;
        case TK_SUB: out = a - b; return true;
        default: return false;
    }
}

// "!" reads its operand as a 16-bit integer, so a fraction counts as false (!0.5 is 1), unlike
// NOT() and conditions; knowledge bases rely on both.
constexpr double logical_not(uint16_t operand) { return operand == 0 ? 1.0 : 0.0; }

// The order of two NUL-terminated strings (negative, 0, positive) by their bytes, unsigned. Not
// `exact`: only a-z are folded, as names compare.
inline int compare_text(const char* a, const char* b, bool exact) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        int cx = *x;
        int cy = *y;
        if (!exact) {
            if (cx >= 'a' && cx <= 'z') cx -= 'a' - 'A';
            if (cy >= 'a' && cy <= 'z') cy -= 'a' - 'A';
        }
        if (cx != cy || cx == 0) return cx - cy;
    }
}

}  // namespace zant::expr
