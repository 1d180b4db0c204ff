// The reference-counted object tree of storeLink, its listeners and events, and the factory that
// builds the tree from module.xml.
#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/zu_gui_args.h"

class dataRefBase {
 public:
  virtual ~dataRefBase() = default;
  void AddRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  // True when the count went from 1 to 0; the caller then destroys the object.
  bool Release() { return count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
  int RefCount() const { return count_.load(std::memory_order_acquire); }

 private:
  std::atomic<int> count_{0};
};

template <class T>
class dataRefCounter : public dataRefBase {};

class dataObj : public dataRefCounter<dataObj> {
 public:
  virtual void Hook(void*, void*) {}
  virtual const char* GetTypeName() { return ""; }
};

// Releases one reference and destroys the object when that was the last.
void ReleaseDataObj(dataObj* obj);

// The reply listener a caller hands to StoreLinkExecCmd.
class dataObjEventHandler : public dataObj {
 public:
  virtual void OnEvent(dataObj* sender, ZuGuiArgs* args) = 0;
};

// Binds a member function of a target as a listener. Starts with the count 0; the library takes
// it over when it registers it.
template <class T>
class qvObjEventHandlerImpl : public dataObjEventHandler {
 public:
  using Method = void (T::*)(dataObj* sender, ZuGuiArgs* args);
  qvObjEventHandlerImpl(T* target, Method method) : target_(target), method_(method) {}
  void OnEvent(dataObj* sender, ZuGuiArgs* args) override {
    if (target_ && method_) (target_->*method_)(sender, args);
  }

 private:
  T* target_;
  Method method_;
};

// Once set (by "exit_module") no reply reaches a listener any more.
void SetStoreLinkClosing();
bool IsStoreLinkClosing();
// Tests only: lets one process close and open again.
void ResetStoreLinkClosingForTesting();

// One event's listeners. Safe to use from several threads.
class dataObjEvent {
 public:
  dataObjEvent() = default;
  dataObjEvent(const dataObjEvent&) = delete;
  dataObjEvent& operator=(const dataObjEvent&) = delete;
  ~dataObjEvent() { Clear(); }

  void Add(dataObjEventHandler* listener);
  // Calls each listener unless the closing flag is set; returns the number of listeners. A
  // listener that throws is skipped over.
  int Fire(dataObj* sender, ZuGuiArgs* args);
  void Clear();
  bool Empty();

 private:
  std::mutex mu_;
  std::vector<dataObjEventHandler*> listeners_;
};

class dataConnObj : public dataObj {
 public:
  explicit dataConnObj(dataConnObj* parent = nullptr);
  ~dataConnObj() override;

  virtual void ExecCmd(const char* command, ZuGuiArgs* args, dataObjEventHandler* listener);
  virtual void FireEvent(const char* event, ZuGuiArgs* args);
  virtual void SetAttribute(const char* name, const char* value);
  virtual void AddListener(const char* key, dataObjEventHandler* listener);
  virtual dataConnObj* FindById(const std::string& id);

  // Appends a child; the parent holds one reference of it.
  void AttachChild(dataConnObj* child);
  const std::string& id() const { return id_; }
  dataConnObj* parent() const { return parent_; }
  const std::vector<dataConnObj*>& children() const { return children_; }

 private:
  std::vector<dataConnObj*> children_;
  dataConnObj* parent_ = nullptr;
  std::string id_;
};

// The "database" object: adds bookmarks to a book's database by key.
class objDataBase : public dataConnObj {
 public:
  objDataBase() = default;
  void ExecCmd(const char* command, ZuGuiArgs* args, dataObjEventHandler* listener) override;

 private:
  std::mutex mu_;
  std::unique_ptr<class BookmarkDb> db_;
  std::u16string key_;
  dataObjEvent event_;
};
objDataBase* GetObjDataBase();

class dataAbstractObjFactory {
 public:
  virtual ~dataAbstractObjFactory() = default;
  virtual dataConnObj* CreateObject(const std::string& name, dataConnObj* parent) = 0;
  virtual dataConnObj* CreateWithDefaultListener(const std::string& name, dataConnObj* parent,
                                                 dataObjEventHandler* listener) = 0;
  virtual bool LoadModuleFile(const std::string& file_name) = 0;
};

class dataAbstractObjFactoryImpl : public dataAbstractObjFactory {
 public:
  dataConnObj* CreateObject(const std::string& name, dataConnObj* parent) override;
  dataConnObj* CreateWithDefaultListener(const std::string& name, dataConnObj* parent,
                                         dataObjEventHandler* listener) override;
  bool LoadModuleFile(const std::string& file_name) override;
  // Builds a tree from XML text; null when no root object came of it.
  dataConnObj* BuildTree(const char* xml, size_t length);
};
dataAbstractObjFactoryImpl* GetObjFactory();

// The root of the tree built at start-up (null until one was built).
dataConnObj* GetRootObject();
void SetRootObject(dataConnObj* root);

// The executable's folder followed by "object_config/".
std::string GetObjectConfigDir();
// The executable's folder, ending with '/'.
std::string GetExecutableDir();

class FileReader {
 public:
  // Reads a whole file. Null (and count 0) when it cannot be opened or read; an empty file gives
  // an empty buffer. The caller frees it with delete[].
  char* ReadAll(const std::string& path, const char* mode, size_t* count);
  char* ReadAll(const std::u16string& path, const char* mode, size_t* count);
};
FileReader* GetFileReader();

