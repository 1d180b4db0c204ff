// Server JSON to argument trees: any text parses or is refused, and whatever parses turns into a
// tree and back without a fault.
#include <cstdint>
#include <string>

#include "common/zu_gui_args.h"
#include "storelink/account/account_envelope.h"
#include "storelink/json_args.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Json::Value v;
  if (!account::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size), v)) return 0;
  if (ZuGuiArgs* tree = ServerJsonToArgs(v)) {
    ZuGuiArgs* copy = tree->Clone();
    tree->Release();
    if (copy) copy->Release();
  }
  ZuGuiArgs* walked = new ZuGuiArgs("root");
  JsonWalk(v, walked);
  walked->Release();
  account::WriteJson(v);
  return 0;
}
