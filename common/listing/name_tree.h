// Ordered trees of names (rules, variables): case-insensitive on the letters a-z only, a prefix
// sorting first; lazy deletion; a not-found node with an empty name that every failed look-up
// returns. Balanced as a left-leaning red-black tree whose colour lives outside the stored flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zant::listing {

// Compares names as both programs order them: a-z folded to upper case, every other byte
// unsigned. Negative, 0 or positive; a name that is a prefix of another sorts first.
int compare_names(std::string_view a, std::string_view b);

constexpr uint16_t kNodeDeleted = 0x2000;

struct NameNode {
    char* name = nullptr;  // NUL-terminated, in a name block of the file or in the pool
    uint16_t name_len = 0;
    uint16_t flags = 0;   // kNodeDeleted and, for rules, the rule flags
    uint16_t mark = 0;    // scratch for traversals
    uint16_t number = 0;  // rules: position in name order, assigned when saved or loaded
    bool red = false;
    NameNode* left = nullptr;
    NameNode* right = nullptr;

    std::string_view name_view() const { return {name, name_len}; }
    bool deleted() const { return (flags & kNodeDeleted) != 0; }
};

template <class Node>
class NameTree {
  public:
    NameTree() {
        nil_.name = empty_;
        nil_.left = nil_.right = &nil_;
        root_ = &nil_;
    }
    NameTree(const NameTree&) = delete;
    NameTree& operator=(const NameTree&) = delete;

    Node* nil() { return &nil_; }
    const Node* nil() const { return &nil_; }

    // The node of that name, or nil() when it is absent or deleted.
    Node* find(std::string_view name) {
        Node* n = find_any(name);
        return n->deleted() ? &nil_ : n;
    }
    // The node of that name even when deleted, or nil().
    Node* find_any(std::string_view name) {
        NameNode* x = root_;
        while (x != &nil_) {
            const int c = compare_names(name, x->name_view());
            if (c == 0) return static_cast<Node*>(x);
            x = c < 0 ? x->left : x->right;
        }
        return &nil_;
    }

    // Links a node whose name is not in the tree yet (find_any gave nil()).
    void link(Node* fresh) {
        fresh->left = fresh->right = &nil_;
        fresh->red = true;
        root_ = insert(root_, fresh);
        root_->red = false;
        ++size_;
    }

    // Links a node whose name sorts after every name in the tree, with a single comparison. False
    // (and nothing linked) when it does not; the caller then looks it up as usual. Loading, whose
    // names come in name order, builds its trees this way.
    bool link_if_last(Node* fresh) {
        if (root_ != &nil_) {
            NameNode* last = root_;
            while (last->right != &nil_) last = last->right;
            if (compare_names(fresh->name_view(), last->name_view()) <= 0) return false;
        }
        fresh->left = fresh->right = &nil_;
        fresh->red = true;
        root_ = insert_last(root_, fresh);
        root_->red = false;
        ++size_;
        return true;
    }

    // Forgets every node (their memory belongs to the pool).
    void clear() {
        root_ = &nil_;
        size_ = 0;
    }
    size_t size() const { return size_; }  // deleted nodes included

    // Calls f(Node&) in name order, skipping deleted nodes when asked.
    template <class F>
    void walk(F&& f, bool skip_deleted = true) {
        walk_from(root_, f, skip_deleted);
    }
    void set_marks(uint16_t value) {
        walk([value](Node& n) { n.mark = value; }, false);
    }
    void invert_marks() {
        walk([](Node& n) { n.mark = n.mark ? 0 : 1; }, false);
    }

  private:
    static bool is_red(const NameNode* n) { return n->red; }
    static NameNode* rotate_left(NameNode* h) {
        NameNode* x = h->right;
        h->right = x->left;
        x->left = h;
        x->red = h->red;
        h->red = true;
        return x;
    }
    static NameNode* rotate_right(NameNode* h) {
        NameNode* x = h->left;
        h->left = x->right;
        x->right = h;
        x->red = h->red;
        h->red = true;
        return x;
    }
    NameNode* insert(NameNode* h, NameNode* fresh) {
        if (h == &nil_) return fresh;
        if (compare_names(fresh->name_view(), h->name_view()) < 0) {
            h->left = insert(h->left, fresh);
        } else {
            h->right = insert(h->right, fresh);
        }
        return balance(h);
    }
    NameNode* insert_last(NameNode* h, NameNode* fresh) {
        if (h == &nil_) return fresh;
        h->right = insert_last(h->right, fresh);
        return balance(h);
    }
    static NameNode* balance(NameNode* h) {
        if (is_red(h->right) && !is_red(h->left)) h = rotate_left(h);
        if (is_red(h->left) && is_red(h->left->left)) h = rotate_right(h);
        if (is_red(h->left) && is_red(h->right)) {
            h->red = true;
            h->left->red = false;
            h->right->red = false;
        }
        return h;
    }
    template <class F>
    void walk_from(NameNode* n, F& f, bool skip_deleted) {
        while (n != &nil_) {
            walk_from(n->left, f, skip_deleted);
            if (!(skip_deleted && n->deleted())) f(*static_cast<Node*>(n));
            n = n->right;
        }
    }

    char empty_[1] = {0};
    Node nil_;
    NameNode* root_;
    size_t size_ = 0;
};

}  // namespace zant::listing
