/*
 * Builds a tree of reference-counted objects from an XML module file and delivers events to
 * listeners. LoadModuleFile reads the file whole, BuildTree parses it, and CreateObject turns
 * element names into objects, which become the new root. Modules are made afresh, while the
 * database and document objects are shared and may hang under several parents. A process-wide
 * closing flag keeps events from reaching listeners once it is set.
 */
#include "data_obj.h"

#include <tinyxml2.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include <cstdio>
#include <cstring>
#include <exception>

#include "stores.h"
#include "text_convert.h"

// Defined with the document object.
class objDocument;
objDocument* GetObjDocument();
dataConnObj* AsConnObj(objDocument* doc);

// Release reports whether the last reference went, and the deletion happens here, so references
// are dropped through this function rather than by calling Release alone.
void ReleaseDataObj(dataObj* obj) {
  if (obj && obj->Release()) delete obj;
}

// ---- closing flag and events ------------------------------------------------------------------

namespace {
std::atomic<int> g_closing{0};
}

void SetStoreLinkClosing() { g_closing.exchange(1); }
bool IsStoreLinkClosing() { return g_closing.load() != 0; }
#ifdef VELM_TEST_HOOKS
void ResetStoreLinkClosingForTesting() { g_closing.store(0); }
#endif

void dataObjEvent::Add(dataObjEventHandler* listener) {
  if (!listener) return;
  // The list owns this reference until Clear. Nothing filters duplicates: a listener added twice
  // is called twice per event and released twice.
  listener->AddRef();
  std::lock_guard<std::mutex> lock(mu_);
  listeners_.push_back(listener);
}

int dataObjEvent::Fire(dataObj* sender, ZuGuiArgs* args) {
  std::vector<dataObjEventHandler*> snapshot;
  {
    std::lock_guard<std::mutex> lock(mu_);
    snapshot = listeners_;
    // References taken under the lock keep the listeners alive if Clear runs meanwhile. The calls
    // themselves are made without the lock, so a listener may use Add or Clear on this same event.
    for (auto* l : snapshot) l->AddRef();
  }
  for (auto* l : snapshot) {
    // Tested before each listener, so closing in the middle of an event skips the remaining ones;
    // their snapshot references are still released below.
    if (!IsStoreLinkClosing()) {
      try {
        l->OnEvent(sender, args);
      } catch (...) {
        // A listener's failure must not end the worker thread.
      }
    }
    ReleaseDataObj(l);
  }
  // Counts the listeners in the snapshot, including those skipped or that threw.
  return int(snapshot.size());
}

void dataObjEvent::Clear() {
  std::vector<dataObjEventHandler*> old;
  {
    std::lock_guard<std::mutex> lock(mu_);
    old.swap(listeners_);
  }
  // Released outside the lock, because dropping the last reference runs the listener's destructor,
  // which could otherwise block on this event's mutex.
  for (auto* l : old) ReleaseDataObj(l);
}

bool dataObjEvent::Empty() {
  std::lock_guard<std::mutex> lock(mu_);
  return listeners_.empty();
}

// ---- dataConnObj ------------------------------------------------------------------------------

dataConnObj::dataConnObj(dataConnObj* parent) {
  // This first reference belongs to the parent, which drops it in its destructor, or to the
  // creator when there is no parent.
  AddRef();
  if (parent) parent->AttachChild(this);
}

dataConnObj::~dataConnObj() {
  std::vector<dataConnObj*> kids;
  kids.swap(children_);
  for (dataConnObj* c : kids) ReleaseDataObj(c);
}

void dataConnObj::AttachChild(dataConnObj* child) {
  // A shared object keeps the first parent it was given, though later parents list it as a child
  // too. No reference is added here: the list takes over one the caller already holds.
  if (!child->parent_) child->parent_ = this;
  children_.push_back(child);
}

void dataConnObj::ExecCmd(const char*, ZuGuiArgs*, dataObjEventHandler*) {}
void dataConnObj::FireEvent(const char*, ZuGuiArgs*) {}
void dataConnObj::AddListener(const char*, dataObjEventHandler*) {}

void dataConnObj::SetAttribute(const char* name, const char* value) {
  if (name && std::strcmp(name, "id") == 0) id_ = value ? value : "";
}

// Searches depth first, the object before its children and those in the order attached, so the
// first of duplicate ids wins.
dataConnObj* dataConnObj::FindById(const std::string& id) {
  if (id_ == id) return this;
  for (dataConnObj* c : children_)
    if (dataConnObj* hit = c->FindById(id)) return hit;
  return nullptr;
}

// ---- the "database" object --------------------------------------------------------------------

void objDataBase::ExecCmd(const char* command, ZuGuiArgs* args, dataObjEventHandler*) {
  if (!command || !args || std::strcmp(command, "add_bookmark") != 0) return;
  std::u16string key = args->GetChildWString("md5");
  try {
    std::lock_guard<std::mutex> lock(mu_);
    // The database of the last key stays open, so a run of bookmarks for one book opens it once.
    if (!db_ || key != key_) {
      // Opened into a local first: if this throws, db_ and key_ still describe the same earlier
      // book.
      auto fresh = BookmarkDb::Open(key);
      db_ = std::move(fresh);
      key_ = key;
    }
    db_->AddBookmark(args->GetChildWString("name"), args->GetChildWString("other"),
                     StringToInt(args->GetChildString("page")), StringToInt(args->GetChildString("line")));
  } catch (const std::exception&) {
    // The bookmark is not added; this command writes nothing back either way.
  }
}

objDataBase* GetObjDataBase() {
  static objDataBase* instance = [] { return new objDataBase(); }();
  return instance;
}

// ---- factory ----------------------------------------------------------------------------------

namespace {
dataConnObj* g_root = nullptr;

void ApplyAttributes(const tinyxml2::XMLElement* el, dataConnObj* obj) {
  for (const tinyxml2::XMLAttribute* a = el->FirstAttribute(); a; a = a->Next())
    obj->SetAttribute(a->Name(), Utf8ToAnsi(a->Value()).c_str());
}

void CreateChildren(dataAbstractObjFactoryImpl* f, const tinyxml2::XMLElement* el, dataConnObj* obj) {
  for (const tinyxml2::XMLElement* c = el->FirstChildElement(); c; c = c->NextSiblingElement()) {
    dataConnObj* child = f->CreateObject(c->Name(), obj);
    // An unknown element is skipped together with everything beneath it.
    if (!child) continue;
    // CreateObject has already attached the child. For a shared object the attributes land on the
    // one instance, so a later element's id replaces an earlier one.
    ApplyAttributes(c, child);
    if (c->FirstChildElement()) CreateChildren(f, c, child);
  }
}
}  // namespace

dataConnObj* GetRootObject() { return g_root; }
void SetRootObject(dataConnObj* root) { g_root = root; }

// An unknown name gives null. Without a parent, a new module carries a reference for the caller,
// whereas a shared instance comes back with none added.
dataConnObj* dataAbstractObjFactoryImpl::CreateObject(const std::string& name, dataConnObj* parent) {
  if (name == "module") return new dataConnObj(parent);
  dataConnObj* shared = nullptr;
  if (name == "database")
    shared = GetObjDataBase();
  else if (name == "document")
    shared = AsConnObj(GetObjDocument());
  if (shared && parent) {
    // The shared instance gets one more reference, so dropping a tree never destroys it.
    shared->AddRef();
    parent->AttachChild(shared);
  }
  return shared;
}

dataConnObj* dataAbstractObjFactoryImpl::CreateWithDefaultListener(const std::string& name, dataConnObj* parent,
                                                                   dataObjEventHandler* listener) {
  dataConnObj* obj = CreateObject(name, parent);
  if (obj) obj->AddListener("default", listener);
  return obj;
}

dataConnObj* dataAbstractObjFactoryImpl::BuildTree(const char* xml, size_t length) {
  if (!xml || length == 0) return nullptr;
  tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  // The length must be passed, since ReadStream writes no terminator after the bytes.
  if (doc.Parse(xml, length) != tinyxml2::XML_SUCCESS) return nullptr;
  const tinyxml2::XMLElement* rootEl = doc.FirstChildElement();
  if (!rootEl) return nullptr;
  dataConnObj* root = CreateObject(rootEl->Name(), nullptr);
  if (!root) return nullptr;
  ApplyAttributes(rootEl, root);
  CreateChildren(this, rootEl, root);
  return root;
}

bool dataAbstractObjFactoryImpl::LoadModuleFile(const std::string& file_name) {
  size_t count = 0;
  char* bytes = GetFileReader()->ReadAll(GetObjectConfigDir() + file_name, "rb", &count);
  // An empty file gives a buffer but a count of zero, so the count is tested and the buffer is
  // freed either way. On failure the current root stays in place.
  dataConnObj* root = count ? BuildTree(bytes, count) : nullptr;
  delete[] bytes;
  if (root) SetRootObject(root);
  return root != nullptr;
}

dataAbstractObjFactoryImpl* GetObjFactory() {
  static dataAbstractObjFactoryImpl* instance = new dataAbstractObjFactoryImpl();
  return instance;
}

std::string GetExecutableDir() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  // readlink writes no terminator, so the string is built from the returned length.
  std::string path(buf, size_t(n));
  // Keeps the final slash: "/opt/app/reader" has its last one at index 8, and the first 9
  // characters are "/opt/app/".
  return path.substr(0, path.rfind('/') + 1);
}

std::string GetObjectConfigDir() { return GetExecutableDir() + "object_config/"; }

// ---- whole-file reader ------------------------------------------------------------------------

namespace {
// Takes over the stream and closes it; the caller frees the result with delete[].
char* ReadStream(FILE* f, size_t* count) {
  *count = 0;
  if (!f) return nullptr;
  char* buf = nullptr;
  struct stat st;
  // Only regular files are books; a folder opens but is no file.
  if (::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) {
    size_t size = size_t(st.st_size);
    buf = new (std::nothrow) char[size + 1];
    if (buf) {
      *count = std::fread(buf, 1, size, f);
      // A short read without an error, as when the file shrank after fstat, keeps what arrived and
      // its count; a read error discards everything.
      if (*count < size && std::ferror(f)) {
        delete[] buf;
        buf = nullptr;
        *count = 0;
      }
    }
  }
  std::fclose(f);
  return buf;
}
}  // namespace

char* FileReader::ReadAll(const std::string& path, const char* mode, size_t* count) {
  return ReadStream(OpenRegularFile(path, mode), count);
}

char* FileReader::ReadAll(const std::u16string& path, const char* mode, size_t* count) {
  return ReadStream(OpenFileWide(path, mode), count);
}

FileReader* GetFileReader() {
  static FileReader* instance = new FileReader();
  return instance;
}

