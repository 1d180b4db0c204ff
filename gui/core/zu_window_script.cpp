// Loads the script module beside libVelmGui.so once and forwards each window's context to it.
#include "gui/core/zu_window_script.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

#include "base/file_name_conversions.h"
#include "base/logging.h"
#include "common/zu_string_util.h"
#include "gui/draw/zu_gui_services.h"

namespace {

// The folder of libVelmGui.so. A program that carries the framework in itself (the tests) finds the
// module where the shipped libraries lie, beside the platform library.
std::string ModuleFolder() {
  std::string path;
  if (IsFrameworkInProgram()) {
    WCHAR name[MAX_PATH + 1] = {0};
    HMODULE platform = GetModuleHandleW(u"VelmPlatform.dll");
    const DWORD n = platform ? GetModuleFileNameW(platform, name, MAX_PATH) : 0;
    if (!base::WideToFileName(std::u16string(name, n), &path)) path.clear();
  } else {
    Dl_info info{};
    // The address of a function in this code leads dladdr to the library file it was loaded from.
    if (!dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) || !info.dli_fname) return {};
    path = info.dli_fname;
  }
  const size_t slash = path.find_last_of('/');
  // The slash is kept so a file name can be appended: "/a/b/lib.so" gives "/a/b/". Without a slash
  // the folder is empty, and dlopen then searches the system's library paths for the bare name.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The outcome of the first call holds for the process. A failure leaves the pointer null and is
// not retried, so the error is logged once; threads that arrive during the load wait for it.
const ZuScriptModuleApi* LoadScriptModule() {
  static const ZuScriptModuleApi* api = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string path = ModuleFolder() + "libVelmGuiScript.so";
    // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a script.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      LOG(ERROR) << "The script engine cannot be loaded: " << dlerror();
      return;
    }
    using Entry = const ZuScriptModuleApi* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(module, "VelmGuiScriptApi"));
    const ZuScriptModuleApi* found = entry ? entry() : nullptr;
    // Checked before any other field is used, because the function pointers are only known to fit
    // when the versions agree.
    if (!found || found->version != kZuScriptModuleVersion) {
      LOG(ERROR) << "The script engine module " << path << " does not match this framework";
      return;
    }
    api = found;  // the module stays loaded: the engine cannot start twice
  });
  return api;
}

}  // namespace

ZuWindowScript::ZuWindowScript(ZuWidgetWindowImpl* window) : api_(LoadScriptModule()) {
  // Without the module the context stays null. The other methods test only the context, since a
  // set context implies a set api_.
  if (api_) context_ = api_->create(window);
}

ZuWindowScript::~ZuWindowScript() {
  if (context_) api_->destroy(context_);
}

bool ZuWindowScript::ExecuteScript(const std::string& source, const std::string& origin, bool print_result,
                                   bool report_errors) {
  if (!context_) {
    // The result is false either way; the flag only decides whether the reason is printed.
    if (report_errors) {
      std::printf("%s: the script engine is not available\n", origin.c_str());
      std::fflush(stdout);
    }
    return false;
  }
  return api_->execute(context_, source, origin, print_result, report_errors);
}

void ZuWindowScript::CallOnload() {
  if (context_) api_->call_onload(context_);
}

bool ZuWindowScript::HasOnload() const { return context_ && api_->has_onload(context_); }

// The context itself stays set, so the destructor still destroys it afterwards.
void ZuWindowScript::DetachWindow() {
  if (context_) api_->detach_window(context_);
}
