// The argument bag: a tree of narrow and wide values with named children and an ordered item list.
// Carries command arguments, event payloads, documents and data-connector replies between modules.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/zu_object.h"
#include "common/zu_string_util.h"

class ZuGuiArgs : public ZuObject {
 public:
  using ChildMap = std::map<std::string, ZuGuiArgs*>;

  ZuGuiArgs();
  explicit ZuGuiArgs(const std::string& value);
  explicit ZuGuiArgs(const char* value);
  explicit ZuGuiArgs(const std::u16string& wvalue);
  ZuGuiArgs(const std::string& value, const std::u16string& wvalue);
  // An empty bag with one named child holding the value.
  ZuGuiArgs(const std::string& key, const std::string& value);
  ZuGuiArgs(const std::string& key, const char* value);
  ~ZuGuiArgs() override;

  // Values.
  std::string GetString() const { return value_; }
  void SetString(const std::string& v) { value_ = v; }
  std::u16string GetWString() const { return wvalue_; }
  void SetWString(const std::u16string& v) { wvalue_ = v; }
  int32_t GetIntValue() const { return int_value_; }
  void SetIntValue(int32_t v) { int_value_ = v; }
  void* GetUserData() const { return user_data_; }
  void SetUserData(void* p) { user_data_ = p; }

  // Named children; the bag owns them. A child already stored under the key is destroyed first.
  void SetChild(const std::string& key, ZuGuiArgs* child);
  void SetChildString(const std::string& key, const std::string& value);
  void SetChildWString(const std::string& key, const std::u16string& value);
  void SetChildStrings(const std::string& key, const std::string& value, const std::u16string& wvalue);
  ZuGuiArgs* GetChild(const std::string& key);
  const ZuGuiArgs* FindChild(const std::string& key) const;
  std::string GetChildString(const std::string& key) const;
  std::u16string GetChildWString(const std::string& key) const;
  // Destroys the child of that key; false when there is none.
  bool RemoveChild(const std::string& key);
  bool HasChildren() const { return children_ && !children_->empty(); }
  const ChildMap& GetChildren() const { return children_ ? *children_ : NoChildren(); }

  // Items, in order; the bag owns them.
  void AddItem(ZuObject* item);
  void AddItemKeyValue(const std::string& key, const std::string& value);
  // Null for an index out of range or an item that is not a bag.
  ZuGuiArgs* ItemAt(int index) const;
  ZuGuiArgs* GetItem(int index) const { return ItemAt(index); }
  bool HasItems() const { return items_ && !items_->empty(); }
  int ItemCount() const { return items_ ? static_cast<int>(items_->size()) : 0; }
  // Destroys the item at the index; false outside the list.
  bool RemoveItemAt(int index);
  const std::vector<ZuObject*>& GetItems() const { return items_ ? *items_ : NoItems(); }

  // Deep copy of children and items; user data is copied as a pointer. The caller owns the clone.
  ZuGuiArgs* Clone() const;
  // Into a bag that may hold data already: items are appended, children of the same key replaced.
  void CopyTo(ZuGuiArgs* target) const;
  void Clear();

 private:
  int32_t int_value_ = 0;
  void* user_data_ = nullptr;  // never owned
  std::string value_;
  std::u16string wvalue_;
  // Made on first use: most bags are single values (row data holds one bag per cell).
  ChildMap& children();
  std::vector<ZuObject*>& items();
  // What an empty bag answers (function statics: bags are also made during static initialisation).
  static const ChildMap& NoChildren();
  static const std::vector<ZuObject*>& NoItems();
  std::unique_ptr<ChildMap> children_;
  std::unique_ptr<std::vector<ZuObject*>> items_;
};
