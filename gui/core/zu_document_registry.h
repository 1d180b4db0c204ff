// RemoteDocumentRegistry: the process-wide store of the documents that bound widgets show. Widgets
// ask for documents through it ("RequestRemoteDoc" to the application), the application delivers
// them with the command "LoadRemoteDoc" and changes their lists with "UpdataDocData", and controls
// commit edited values through it ("CommitToRemoteDocument"). It also keeps the JSON data of the
// layouts (the data map under "datamap").
//
// The widget side (the commands and ZuWidget::LoadRemoteDocument) is in zu_document_registry.cpp.
#pragma once
#include <string>

#include "base/weak_ptr.h"
#include "common/zu_gui_args.h"

class ZuWidget;

class RemoteDocumentRegistry {
 public:
  RemoteDocumentRegistry();
  ~RemoteDocumentRegistry();

  // Takes the tree; replaces an older one of the key. An empty key stores nothing (the tree is freed).
  void SetJsonData(const std::string& key, ZuGuiArgs* tree);
  ZuGuiArgs* GetJsonData(const std::string& key);
  // The child of that name of the JSON tree "datamap".
  ZuGuiArgs* GetDataMapEntry(const std::string& name);
  ZuGuiArgs* FindDocument(const std::string& name);
  // Takes the document; replaces an older one of the name.
  void StoreDocument(const std::string& name, ZuGuiArgs* doc);
  // Subscribes the element and raises "RequestRemoteDoc" to the observer.
  void RequestRemoteDocument(const std::string& document, const std::string& element_id);
  // Adds the element only to a document that has subscribers already.
  void Subscribe(const std::string& document, const std::string& element_id);
  // The subscribed element ids of a document, in order.
  std::vector<std::string> GetSubscribers(const std::string& document);
  bool HasObserver() const { return observer_.get() != nullptr; }
  // The first observer stays; it is forgotten when its widget goes.
  void SetObserver(ZuWidget* observer);
  ZuWidget* GetObserver() const { return observer_.get(); }
  void CommitToRemoteDocument(ZuGuiArgs* map);
  // Stores a copy of the delivered document and pushes it to the subscribers.
  void UpdateDocument(ZuGuiArgs* map);
  // "Add" or "Clear" on a stored list, then the subscribers are told.
  void UpdateDocumentData(ZuGuiArgs* map);

 private:
  ZuGuiArgs documents_;
  ZuGuiArgs subscriptions_;
  ZuGuiArgs json_data_;
  base::WeakPtr<ZuWidget> observer_;
};

// The registry, made on first use and destroyed with the UI context's at-exit manager.
RemoteDocumentRegistry* GetRemoteDocumentRegistry();
