// A recording tree-view control for the visual-tree tests: items in plain
// vectors, the update calls counted, and a compact dump of what is shown
// ("a{b,c+}" - c has a placeholder child; "*" after an expanded item).
#pragma once
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tree/visual_tree.h"

// Keeps the shown tree as heap-allocated Items in nested vectors, so a test can drive the visual
// tree and then inspect what came out. The handles passed through the interface are Item addresses
// in disguise: they stay good while siblings move or vectors grow, and end with the item's
// deletion. A null handle stands for the invisible root when a parent is expected. Deletion passes
// through Forget first, which clears the nodes' TreeNode links and the remembered top and
// scrolled-to items, so those nodes must still be alive then.
class FakeTreeView : public TN_TreeViewIntf {
public:
  struct Item {
    std::string text;
    TN_VNode* data = nullptr;
    // Not owning. Top-level items point at the member top, not null, so the view must stay at one
    // address while it has items.
    Item* parent = nullptr;
    std::vector<std::unique_ptr<Item>> kids;
    bool expanded = false;
  };
  Item top;  // the invisible root of the top-level items
  int begins = 0, ends = 0, repaints = 0, inserts = 0, reorders = 0;
  bool readOnly = false;
  Item* topItem = nullptr;
  Item* scrolledTo = nullptr;

  static Item* I(const TN_TVItem* t) { return reinterpret_cast<Item*>(const_cast<TN_TVItem*>(t)); }
  static TN_TVItem* T(Item* i) { return reinterpret_cast<TN_TVItem*>(i); }
  Item* Holder(const TN_TVItem* t) { return t ? I(t) : &top; }

  // Kind 0 puts the new item before rel, 1 makes it rel's last child, 3 its first child; other
  // kinds append it to rel's siblings. With siblings a and b, kind 0 and rel = b give position 1:
  // a, new, b.
  TN_TVItem* InsertItem(TN_TVItem* rel, int kind, const std::string& text) override {
    ++inserts;
    auto it = std::make_unique<Item>();
    it->text = text;
    Item* raw = it.get();
    Item* parent;
    size_t pos;
    switch (kind) {
      case 0:
        parent = I(rel)->parent;
        pos = IndexIn(parent, I(rel));
        break;
      case 1: parent = Holder(rel); pos = parent->kids.size(); break;
      case 3: parent = Holder(rel); pos = 0; break;
      default: parent = rel ? I(rel)->parent : &top; pos = parent->kids.size(); break;
    }
    raw->parent = parent;
    parent->kids.insert(parent->kids.begin() + long(pos), std::move(it));
    return T(raw);
  }
  void DeleteItem(TN_TVItem* t) override {
    Item* i = I(t);
    // Must precede the erase: it walks the whole subtree, which the erase destroys.
    Forget(i);
    Item* p = i->parent;
    p->kids.erase(p->kids.begin() + long(IndexIn(p, i)));
  }
  void ClearItems() override {
    Forget(&top);
    top.kids.clear();
  }
  void SetItemText(TN_TVItem* t, const std::string& text) override { I(t)->text = text; }
  std::string ItemText(const TN_TVItem* t) const override { return I(t)->text; }
  void SetItemData(TN_TVItem* t, TN_VNode* n) override { I(t)->data = n; }
  TN_VNode* ItemData(const TN_TVItem* t) const override { return t ? I(t)->data : nullptr; }
  TN_TVItem* FirstChild(const TN_TVItem* p) const override {
    const Item* h = p ? I(p) : &top;
    return h->kids.empty() ? nullptr : T(h->kids.front().get());
  }
  TN_TVItem* NextSibling(const TN_TVItem* t) const override {
    Item* i = I(t);
    // If IndexIn finds nothing it returns the vector's size, so k lands past the end and the
    // answer is null.
    size_t k = IndexIn(i->parent, i) + 1;
    return k < i->parent->kids.size() ? T(i->parent->kids[k].get()) : nullptr;
  }
  TN_TVItem* ParentItem(const TN_TVItem* t) const override {
    Item* p = I(t)->parent;
    return p == &top ? nullptr : T(p);
  }
  bool IsExpanded(const TN_TVItem* t) const override { return I(t)->expanded; }
  void SetExpanded(TN_TVItem* t, bool e) override { I(t)->expanded = e; }
  void ReorderChildren(TN_TVItem* p, const std::vector<TN_TVItem*>& order) override {
    ++reorders;
    Item* h = Holder(p);
    std::vector<std::unique_ptr<Item>> kids;
    // The order must name each child exactly once: a child left out is destroyed with the old
    // vector, and a repeated one is no longer found.
    for (TN_TVItem* t : order) kids.push_back(std::move(h->kids[IndexIn(h, I(t))]));
    h->kids = std::move(kids);
  }
  void BeginUpdate() override { ++begins; }
  void EndUpdate() override { ++ends; }
  TN_TVItem* TopItem() const override { return topItem ? T(topItem) : FirstChild(nullptr); }
  void SetTopItem(TN_TVItem* t) override { topItem = I(t); }
  void ScrollIntoView(TN_TVItem* t) override { scrolledTo = I(t); }
  void SetReadOnly(bool r) override { readOnly = r; }
  void Repaint() override { ++repaints; }

  // "a{b,c+} d": built children in braces, "+" for a placeholder child, "*"
  // after an expanded item.
  std::string Dump(const Item* h = nullptr) const {
    if (!h) h = &top;
    std::string s;
    for (const auto& k : h->kids) {
      // Placeholders get no text of their own; they show up as the "+" of their parent.
      if (!k->data) continue;
      if (!s.empty()) s += h == &top ? " " : ",";
      s += k->text;
      if (k->expanded) s += "*";
      bool placeholder = std::any_of(k->kids.begin(), k->kids.end(), [](const auto& c) { return !c->data; });
      if (placeholder) s += "+";
      std::string inner = Dump(k.get());
      if (!inner.empty()) s += "{" + inner + "}";
    }
    return s;
  }
  int CountItems(const Item* h = nullptr) const {
    // Unlike Dump, this counts placeholder items too.
    if (!h) h = &top;
    int n = 0;
    for (const auto& k : h->kids) n += 1 + CountItems(k.get());
    return n;
  }

private:
  static size_t IndexIn(const Item* p, const Item* i) {
    for (size_t k = 0; k < p->kids.size(); ++k)
      if (p->kids[k].get() == i) return k;
    return p->kids.size();
  }
  void Forget(Item* i) {
    if (i->data) i->data->TreeNode = nullptr;
    if (topItem == i) topItem = nullptr;
    if (scrolledTo == i) scrolledTo = nullptr;
    for (auto& k : i->kids) Forget(k.get());
  }
};
