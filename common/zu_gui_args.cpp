/*
 * Builds, copies and frees a tree of argument bags. A bag owns its children and items as raw
 * pointers and frees them with delete, not Release(), so nothing else may still hold them when
 * they are replaced, removed or cleared. The string setters and the keyed constructors end in
 * SetChild(), which takes ownership of the new bag. Writers create the two containers through
 * children() and items(); readers use shared empty ones or answer early, so a lookup never
 * allocates a container.
 */
#include "common/zu_gui_args.h"

const ZuGuiArgs::ChildMap& ZuGuiArgs::NoChildren() {
  static const ChildMap none;
  return none;
}

const std::vector<ZuObject*>& ZuGuiArgs::NoItems() {
  static const std::vector<ZuObject*> none;
  return none;
}

ZuGuiArgs::ZuGuiArgs() = default;
ZuGuiArgs::ZuGuiArgs(const std::string& value) : value_(value) {}
// A null pointer becomes an empty value, since std::string must not be built from null.
ZuGuiArgs::ZuGuiArgs(const char* value) : value_(value ? value : "") {}
ZuGuiArgs::ZuGuiArgs(const std::u16string& wvalue) : wvalue_(wvalue) {}
ZuGuiArgs::ZuGuiArgs(const std::string& value, const std::u16string& wvalue) : value_(value), wvalue_(wvalue) {}
ZuGuiArgs::ZuGuiArgs(const std::string& key, const std::string& value) { SetChildString(key, value); }
ZuGuiArgs::ZuGuiArgs(const std::string& key, const char* value) { SetChildString(key, value ? value : ""); }

ZuGuiArgs::~ZuGuiArgs() { Clear(); }

ZuGuiArgs::ChildMap& ZuGuiArgs::children() {
  if (!children_) children_ = std::make_unique<ChildMap>();
  return *children_;
}

std::vector<ZuObject*>& ZuGuiArgs::items() {
  if (!items_) items_ = std::make_unique<std::vector<ZuObject*>>();
  return *items_;
}

void ZuGuiArgs::SetChild(const std::string& key, ZuGuiArgs* child) {
  ChildMap& map = children();
  auto it = map.find(key);
  if (it != map.end()) {
    ZuGuiArgs* old = it->second;
    it->second = child;
    // Storing the pointer already held under this key must not free it, or the map would keep a
    // dangling child.
    if (old != child) delete old;
    return;
  }
  map.emplace(key, child);
}

void ZuGuiArgs::SetChildString(const std::string& key, const std::string& value) {
  SetChild(key, new ZuGuiArgs(value));
}

void ZuGuiArgs::SetChildWString(const std::string& key, const std::u16string& value) {
  SetChild(key, new ZuGuiArgs(value));
}

void ZuGuiArgs::SetChildStrings(const std::string& key, const std::string& value, const std::u16string& wvalue) {
  SetChild(key, new ZuGuiArgs(value, wvalue));
}

ZuGuiArgs* ZuGuiArgs::GetChild(const std::string& key) {
  if (!children_) return nullptr;
  auto it = children_->find(key);
  return it == children_->end() ? nullptr : it->second;
}

const ZuGuiArgs* ZuGuiArgs::FindChild(const std::string& key) const {
  if (!children_) return nullptr;
  auto it = children_->find(key);
  return it == children_->end() ? nullptr : it->second;
}

std::string ZuGuiArgs::GetChildString(const std::string& key) const {
  const ZuGuiArgs* c = FindChild(key);
  return c ? c->value_ : std::string();
}

std::u16string ZuGuiArgs::GetChildWString(const std::string& key) const {
  const ZuGuiArgs* c = FindChild(key);
  return c ? c->wvalue_ : std::u16string();
}

bool ZuGuiArgs::RemoveChild(const std::string& key) {
  if (!children_) return false;
  auto it = children_->find(key);
  if (it == children_->end()) return false;
  ZuGuiArgs* child = it->second;
  // Unlinked before the delete, so a destructor that reaches this bag finds no dangling entry.
  children_->erase(it);
  delete child;
  return true;
}

void ZuGuiArgs::AddItem(ZuObject* item) { items().push_back(item); }

bool ZuGuiArgs::RemoveItemAt(int index) {
  // ItemCount() is 0 without a list, so this test also guards the dereference of items_ below.
  if (index < 0 || index >= ItemCount()) return false;
  ZuObject* item = (*items_)[static_cast<size_t>(index)];
  items_->erase(items_->begin() + index);
  delete item;
  return true;
}

void ZuGuiArgs::AddItemKeyValue(const std::string& key, const std::string& value) {
  auto* item = new ZuGuiArgs();
  item->SetChildString(key, value);
  items().push_back(item);
}

ZuGuiArgs* ZuGuiArgs::ItemAt(int index) const {
  if (index < 0 || index >= ItemCount()) return nullptr;
  return dynamic_cast<ZuGuiArgs*>((*items_)[static_cast<size_t>(index)]);
}

ZuGuiArgs* ZuGuiArgs::Clone() const {
  auto* copy = new ZuGuiArgs();
  CopyTo(copy);
  return copy;
}

void ZuGuiArgs::CopyTo(ZuGuiArgs* target) const {
  if (!target) return;
  // Copying a bag onto itself doubles its bag items, two becoming four, and replaces its children
  // by clones.
  if (target == this) {
    // Copy from a snapshot so the source does not change under the copy.
    ZuGuiArgs* snapshot = Clone();
    snapshot->CopyTo(target);
    delete snapshot;
    return;
  }
  target->int_value_ = int_value_;
  target->value_ = value_;
  target->wvalue_ = wvalue_;
  for (ZuObject* item : GetItems()) {
    auto* bag = dynamic_cast<ZuGuiArgs*>(item);
    // Items that are not bags are skipped, so indices in the copy can differ from the source.
    if (bag) target->items().push_back(bag->Clone());
  }
  // A key stored with a null child keeps its null in the copy.
  for (const auto& [key, child] : GetChildren()) target->SetChild(key, child ? child->Clone() : nullptr);
  target->user_data_ = user_data_;
}

// Drops only children and items; the bag's own texts, number and user data stay.
void ZuGuiArgs::Clear() {
  // Taken out first: a child's destructor may reach this bag again.
  std::unique_ptr<ChildMap> children = std::move(children_);
  if (children)
    for (auto& [key, child] : *children) delete child;
  std::unique_ptr<std::vector<ZuObject*>> items = std::move(items_);
  if (items)
    for (ZuObject* item : *items) delete item;
}
