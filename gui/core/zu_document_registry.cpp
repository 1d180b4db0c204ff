/*
 * Keeps the delivered documents by name, remembers which element ids want each of them, and moves
 * their parts into widgets. A widget asks through LoadRemoteDocument or RequestRemoteDoc; the
 * registry notes its id and raises the request to the observer widget. A delivery is stored first
 * and then announced to the subscribers through the observer, and the widget side picks the
 * document up from the registry by name. The data map's rules decide which element gets which
 * part. Binding and event handlers run foreign code, so ids and rule pairs are copied before loops
 * and widgets are watched through weak pointers.
 */
#include "gui/core/zu_document_registry.h"

#include <mutex>
#include <utility>
#include <vector>

#include "base/at_exit.h"
#include "common/zu_string_util.h"
#include "gui/core/zu_widget.h"

namespace {

RemoteDocumentRegistry* g_registry = nullptr;
// Guards the pointer g_registry, not the contents of the registry.
std::mutex g_registry_mutex;

// The deletion runs under the lock, which is not recursive: nothing the registry's destructor
// reaches may call GetRemoteDocumentRegistry. Clearing the pointer lets a later call build a new
// registry.
void DestroyRegistry(void*) {
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  delete g_registry;
  g_registry = nullptr;
}

}  // namespace

RemoteDocumentRegistry* GetRemoteDocumentRegistry() {
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  if (!g_registry) {
    g_registry = new RemoteDocumentRegistry();
    // Registered once for each registry made, since DestroyRegistry clears the pointer and a later
    // call comes through here again.
    base::AtExitManager::RegisterCallback(&DestroyRegistry, nullptr);
  }
  return g_registry;
}

RemoteDocumentRegistry::RemoteDocumentRegistry() = default;
RemoteDocumentRegistry::~RemoteDocumentRegistry() = default;

void RemoteDocumentRegistry::SetJsonData(const std::string& key, ZuGuiArgs* tree) {
  if (key.empty()) {
    // The tree belongs to the registry from the call on, so each path has to store it or free it.
    delete tree;
    return;
  }
  json_data_.SetChild(key, tree);
}

ZuGuiArgs* RemoteDocumentRegistry::GetJsonData(const std::string& key) { return json_data_.GetChild(key); }

// Null both when no "datamap" tree has been set and when the tree has no child of that name.
ZuGuiArgs* RemoteDocumentRegistry::GetDataMapEntry(const std::string& name) {
  ZuGuiArgs* map = json_data_.GetChild("datamap");
  return map ? map->GetChild(name) : nullptr;
}

ZuGuiArgs* RemoteDocumentRegistry::FindDocument(const std::string& name) { return documents_.GetChild(name); }

// Replacing ends the older tree, so a pointer from FindDocument must not be kept across a store of
// the same name.
void RemoteDocumentRegistry::StoreDocument(const std::string& name, ZuGuiArgs* doc) { documents_.SetChild(name, doc); }

namespace {

// Keeps the subscriber lists free of duplicates; with an id entered twice, each delivery would be
// pushed to that element twice.
bool HasItemString(ZuGuiArgs* list, const std::string& value) {
  for (int i = 0; i < list->ItemCount(); ++i)
    if (ZuGuiArgs* item = list->ItemAt(i); item && item->GetString() == value) return true;
  return false;
}

}  // namespace

void RemoteDocumentRegistry::RequestRemoteDocument(const std::string& document, const std::string& element_id) {
  ZuGuiArgs* entry = subscriptions_.GetChild(document);
  if (!entry) {
    entry = new ZuGuiArgs(document);
    subscriptions_.SetChild(document, entry);
  }
  // The id is entered before the observer is told, so a document delivered from inside
  // OnDocumentEvent already finds its subscriber. Asking twice for "cart" from element "a" leaves
  // one id in the list but raises the event twice.
  if (!HasItemString(entry, element_id)) entry->AddItem(new ZuGuiArgs(element_id));
  if (ZuWidget* observer = observer_.get()) {
    ZuGuiArgs map;
    map.SetChildString("EventName", "RequestRemoteDoc");
    map.SetChildString("remote_doc", document);
    observer->OnDocumentEvent(&map);
  }
}

void RemoteDocumentRegistry::Subscribe(const std::string& document, const std::string& element_id) {
  ZuGuiArgs* entry = subscriptions_.GetChild(document);
  if (entry && !HasItemString(entry, element_id)) entry->AddItem(new ZuGuiArgs(element_id));
}

// Answers copies of the ids, so the list may change while a caller walks the result. An unknown
// document gives an empty vector, and the push loops then do nothing.
std::vector<std::string> RemoteDocumentRegistry::GetSubscribers(const std::string& document) {
  std::vector<std::string> ids;
  if (ZuGuiArgs* entry = subscriptions_.GetChild(document))
    for (int i = 0; i < entry->ItemCount(); ++i)
      if (ZuGuiArgs* item = entry->ItemAt(i)) ids.push_back(item->GetString());
  return ids;
}

// Overwrites whatever was set, and null clears it. The first observer stays because
// LoadRemoteDocument asks HasObserver before it calls this.
void RemoteDocumentRegistry::SetObserver(ZuWidget* observer) {
  observer_ = observer ? observer->GetWeakPtr() : base::WeakPtr<ZuWidget>();
}

// Without a living observer the commit is dropped, not queued.
void RemoteDocumentRegistry::CommitToRemoteDocument(ZuGuiArgs* map) {
  if (ZuWidget* observer = observer_.get()) observer->CommitToRemoteDocument(map);
}

void RemoteDocumentRegistry::UpdateDocument(ZuGuiArgs* map) {
  if (!map) return;
  const std::string name = map->GetChildString("document");
  // Stored before the pushes, because they carry just the element id and ExecLoadDataFromVelm
  // reads the document back from here. The map itself stays the caller's.
  StoreDocument(name, map->Clone());
  // The pushes run widget commands that may request or deliver again: walk the list as it was.
  for (const std::string& id : GetSubscribers(name))
    if (ZuWidget* observer = observer_.get()) observer->LoadDataFromVelm(std::u16string(), NarrowToWide(id, 0));
}

void RemoteDocumentRegistry::UpdateDocumentData(ZuGuiArgs* map) {
  if (!map) return;
  const std::string name = map->GetChildString("document");
  const std::string key = map->GetChildString("data_key");
  const std::string source = map->GetChildString("data_source");
  const std::string operation = map->GetChildString("data_opration");
  ZuGuiArgs* doc = FindDocument(name);
  ZuGuiArgs* node = doc ? doc->GetChild(key) : nullptr;
  // The list is addressed by document, data key and source: "cart" and "items" lead to the node
  // "items" under "cart". Nothing is created on the way; a missing step ends the update with
  // nobody told.
  ZuGuiArgs* list = node ? node->GetChild(source) : nullptr;
  if (!list || map->GetChildString("data_type") != "list") return;
  if (operation == "Add") {
    if (!map->HasItems()) return;
    for (int i = 0; i < map->ItemCount(); ++i)
      if (ZuGuiArgs* item = map->ItemAt(i)) list->AddItem(item->Clone());
    // The subscribers get the change map with just the added items, not the whole stored list. The
    // observer is fetched anew for each id, as a push may end it.
    for (const std::string& id : GetSubscribers(name))
      if (ZuWidget* observer = observer_.get())
        observer->UpdateDataFromVelm(std::u16string(), NarrowToWide(id, 0), map);
  } else if (operation == "Clear") {
    while (list->ItemCount() > 0) list->RemoveItemAt(list->ItemCount() - 1);
    // The items went from the back, for three of them at 2, 1 and 0. The emptied list node stays
    // in the document, so a later "Add" finds it under the same keys.
    for (const std::string& id : GetSubscribers(name))
      if (ZuWidget* observer = observer_.get())
        observer->ClearListDataFromVelm(std::u16string(), NarrowToWide(id, 0), map);
  }
}

// ---- The widget side ----

int ZuWidget::LoadRemoteDocument() {
  if (!remote_doc_pending) return 0;
  // Cleared before the work, so a call that comes back in through the commands below does not load
  // again. A widget without an element id uses up the flag too.
  remote_doc_pending = false;
  RemoteDocumentRegistry* registry = GetRemoteDocumentRegistry();
  if (element_id.empty() || !registry) return 0;
  const std::string name = GetRemoteDocName();
  const std::string id = WideToNarrow(element_id, 0);
  // A document already in the store is shown at once and no request is raised.
  if (ZuGuiArgs* doc = registry->FindDocument(name)) {
    registry->Subscribe(name, id);
    ExecCommand(u"LoadData", doc);
    return 0;
  }
  // The loading layer opens before the request goes out: the answer may arrive within the request,
  // and ExecLoadDataFromVelm then closes the layer, which must exist by that time.
  const std::string loading = GetLoadingDoc();
  if (!loading.empty()) {
    ZuGuiArgs layer_args;
    layer_args.SetChildString("document", loading);
    layer_args.SetChildString("command", "create");
    ExecCommand(u"popup_layer", &layer_args);
  }
  if (!registry->HasObserver()) registry->SetObserver(GetRoot());
  registry->RequestRemoteDocument(name, id);
  return 0;
}

// Asks even when the document is stored, which makes it a reload; the old copy stays in use until
// the new one arrives. It sets no observer, so without one just the subscription remains.
int ZuWidget::RequestRemoteDoc() {
  RemoteDocumentRegistry* registry = GetRemoteDocumentRegistry();
  if (element_id.empty() || !registry) return 0;
  registry->RequestRemoteDocument(GetRemoteDocName(), WideToNarrow(element_id, 0));
  return 0;
}

void ZuWidget::ExecReLoadData(ZuGuiArgs*) { RequestRemoteDoc(); }

void ZuWidget::ExecLoadRemoteDoc(ZuGuiArgs* args) {
  if (RemoteDocumentRegistry* registry = GetRemoteDocumentRegistry()) registry->UpdateDocument(args);
}

void ZuWidget::ExecUpdataDocData(ZuGuiArgs* args) {
  if (RemoteDocumentRegistry* registry = GetRemoteDocumentRegistry()) registry->UpdateDocumentData(args);
}

namespace {

// Handlers may destroy the widget, so a caller that goes on afterwards has to check its weak
// pointer first.
void FireLoadDocumentDone(ZuWidget* w) {
  ZuGuiArgs done;
  done.SetChildString("EventName", "LoadDocumentDone");
  done.SetChildString("ElementId", WideToNarrow(w->element_id, 0));
  w->all_event_handlers.Fire(w, &done);
}

// Writes the origin into the data node itself. When the node belongs to a stored document, the
// marks stay in the registry's copy.
void MarkBound(ZuGuiArgs* node, const std::string& document, const std::string& key, const std::string& source) {
  node->SetChildString("bind_document", "true");
  node->SetChildString("document", document);
  node->SetChildString("data_key", key);
  node->SetChildString("data_source", source);
}

// Hands the parts of a document to the elements the widget's data-map entry names. Answers whether
// the entry exists.
bool DistributeDocument(ZuWidget* w, ZuGuiArgs* doc, bool whole_document_fallback) {
  RemoteDocumentRegistry* registry = GetRemoteDocumentRegistry();
  ZuGuiArgs* entry = registry ? registry->GetDataMapEntry(w->GetDataLoadRule()) : nullptr;
  if (!entry) return false;
  const std::string key = entry->GetChildString("data_key");
  ZuGuiArgs* rule = entry->GetChild("rule");
  // Still true without a rule or a document: ExecLoadData reports "LoadDocumentDone" because the
  // entry exists, not because something was bound.
  if (!rule || !doc) return true;
  // Binding runs the targets' code: take the rule's pairs first.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [source, child] : rule->GetChildren())
    if (child) pairs.emplace_back(source, child->GetString());
  const std::string document = w->GetRemoteDocName();
  if (!key.empty() && doc->GetChild(key)) {
    for (const auto& [source, target_id] : pairs) {
      // Looked up again for each pair, since the target bound before may have changed the
      // document's children. With data key "cart" and the pair "items" to "list1", the node
      // "items" under "cart" goes to element "list1".
      ZuGuiArgs* data = doc->GetChild(key);
      ZuGuiArgs* node = data ? data->GetChild(source) : nullptr;
      ZuWidget* target = w->FindElement(NarrowToWide(target_id, 0));
      if (!target || !node) continue;
      MarkBound(node, document, key, source);
      target->BindDocument(source, node);
    }
  } else if (whole_document_fallback) {
    // The document has no part under the data key, so it counts as that part itself: with key
    // "cart", the pair "cart" to "list1" hands the whole document to "list1", and pairs with
    // another source are skipped.
    for (const auto& [source, target_id] : pairs) {
      if (source != key) continue;
      MarkBound(doc, document, key, key);
      if (ZuWidget* target = w->FindElement(NarrowToWide(target_id, 0))) target->BindDocument(key, doc);
    }
  }
  return true;
}

}  // namespace

void ZuWidget::ExecLoadData(ZuGuiArgs* args) {
  if (GetDataLoadRule().empty() || !GetRemoteDocumentRegistry()) return;
  // Binding may destroy this widget, so the weak pointer is taken before it and tested before the
  // event is fired.
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  if (DistributeDocument(this, args, false) && self.get()) FireLoadDocumentDone(this);
}

// Ignores its arguments and takes the document from the registry. Unlike ExecLoadData it fires the
// event and closes the loading layer even when nothing could be distributed, so the layer does not
// stay open.
void ZuWidget::ExecLoadDataFromVelm(ZuGuiArgs*) {
  if (GetDataLoadRule().empty()) return;
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  if (RemoteDocumentRegistry* registry = GetRemoteDocumentRegistry())
    DistributeDocument(this, registry->FindDocument(GetRemoteDocName()), true);
  if (!self.get()) return;
  FireLoadDocumentDone(this);
  if (!self.get()) return;
  ZuGuiArgs close;
  close.SetChildString("command", "anime_destory");
  ExecCommand(u"popup_layer", &close);
}

namespace {

// Finds the one element a list change concerns: with the rule "items" to "list1", a change whose
// data_source is "items" leads to "list1". Null at any missing step, and the callers then do
// nothing.
ZuWidget* ListUpdateTarget(ZuWidget* w, ZuGuiArgs* args) {
  if (!args || w->GetDataLoadRule().empty()) return nullptr;
  RemoteDocumentRegistry* registry = GetRemoteDocumentRegistry();
  ZuGuiArgs* entry = registry ? registry->GetDataMapEntry(w->GetDataLoadRule()) : nullptr;
  ZuGuiArgs* rule = entry ? entry->GetChild("rule") : nullptr;
  if (!rule) return nullptr;
  const std::string target_id = rule->GetChildString(args->GetChildString("data_source"));
  return target_id.empty() ? nullptr : w->FindElement(NarrowToWide(target_id, 0));
}

}  // namespace

void ZuWidget::ExecUpdateDataFromVelm(ZuGuiArgs* args) {
  if (ZuWidget* target = ListUpdateTarget(this, args)) {
    // Document, key and source need no marking here, as the change map that UpdateDocumentData
    // passes on already holds them under the same names.
    args->SetChildString("bind_document", "true");
    target->BindDocument(args->GetChildString("data_source"), args);
  }
}

void ZuWidget::ExecClearListDataFromVelm(ZuGuiArgs* args) {
  if (ZuWidget* target = ListUpdateTarget(this, args)) {
    args->SetChildString("bind_document", "true");
    target->ClearListData(args->GetChildString("data_source"), args);
  }
}
