// Embedded objects under any sequence of edits: each pair of bytes is one step on a rich engine with
// an object callback (insert an object at a position or over the selection, select a stretch, delete
// or replace it with or without undo, undo, redo, resize an object, save it, stream everything out as
// RTF and plain text, draw, set a text limit). Afterwards the engine goes and every object must be
// closed and let go exactly once. None of it may fault or leak.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "richtext/engine/library.h"
#include "richtext/ole/object_manager.h"
#include "richtext/support/test_host.h"
#include "richtext/support/test_objects.h"

namespace {

DWORD CALLBACK Sink(DWORD_PTR cookie, LPBYTE pb, LONG cb, LONG* pcb) {
  reinterpret_cast<std::string*>(cookie)->append(reinterpret_cast<char*>(pb), static_cast<size_t>(cb));
  *pcb = cb;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!QuorProcessAttach(QuorModuleHandle())) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::deque<quortest::TestObject> objects;  // outlive the engine
  quortest::TestCallback cb;
  {
    QuorTestHost host;
    host.propertyBits = TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_WORDWRAP;
    if (!host.Create()) std::abort();
    host.Activate();
    host.Send(EM_SETOLECALLBACK, 0, reinterpret_cast<LPARAM>(&cb));
    IQuorOle* ole = nullptr;
    host.Send(EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
    if (!ole) std::abort();
    host.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"abc def"));
    for (size_t i = 0; i + 1 < size && i < 256; i += 2) {
      uint8_t op = data[i] & 15, arg = data[i + 1];
      LONG len = static_cast<LONG>(host.Text().size());
      LONG cp = len ? arg % (len + 1) : 0;
      switch (op) {
        case 0:
        case 1: {
          auto& obj = objects.emplace_back(RGB(arg, 0, 0), SIZEL{100 + arg * 10, 100 + arg * 5});
          obj.noExtent = (arg & 1) != 0;
          IOleClientSite* site = nullptr;
          ole->GetClientSite(&site);
          IStorage* stg = nullptr;
          if (arg & 2) cb.GetNewStorage(&stg);
          obj.SetClientSite(site);
          cb.insertAnswer = (arg & 0xF0) == 0xF0 ? S_FALSE : S_OK;
          REOBJECT r = quortest::Describe(&obj, (arg & 4) ? site : nullptr, stg, op ? REO_CP_SELECTION : cp,
                                          REO_RESIZABLE | (arg & REO_BLANK));
          ole->InsertObject(&r);
          if (site) site->Release();
          if (stg) stg->Release();
          break;
        }
        case 2: host.Send(EM_SETSEL, cp, cp + (arg & 3)); break;
        case 3: host.Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>((arg & 1) ? u"" : u"xy")); break;
        case 4: host.Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"")); break;
        case 5: host.Send(EM_UNDO); break;
        case 6: host.Send(EM_REDO); break;
        case 7: {
          CObjectManager* pmgr = host.Engine()->GetObjectManagerIfAny();
          COleObject* pobj = pmgr && pmgr->GetObjectCount() ? pmgr->GetObjectFromIndex(arg % pmgr->GetObjectCount()) : nullptr;
          if (pobj) {
            CCallContext cc(host.Engine());
            pobj->Resize(SIZEL{1 + arg * 7, 1 + arg * 3}, TRUE);
          }
          break;
        }
        case 8: {
          REOBJECT r = {};
          r.cbStruct = sizeof(r);
          if (ole->GetObject(arg % 4, &r, REO_GETOBJ_POLESITE) == S_OK && r.polesite) {
            r.polesite->SaveObject();
            r.polesite->Release();
          }
          break;
        }
        case 9: {
          std::string out;
          EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&out), 0, Sink};
          host.Send(EM_STREAMOUT, (arg & 1) ? SF_RTF : (SF_TEXT | SF_TEXTIZED), reinterpret_cast<LPARAM>(&es));
          break;
        }
        case 10: host.Draw(); break;
        case 11: host.Send(EM_LIMITTEXT, arg & 1 ? len : 0); break;
        case 12: {
          auto& obj = objects.empty() ? objects.emplace_back() : objects[arg % objects.size()];
          if (obj.sink) (arg & 1) ? obj.sink->OnClose() : obj.sink->OnViewChange(DVASPECT_CONTENT, -1);
          break;
        }
        case 13: host.Send(EM_EMPTYUNDOBUFFER); break;
        case 14: ole->SetDvaspect(arg % 3, (arg & 1) ? DVASPECT_ICON : DVASPECT_CONTENT); break;
        default: host.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"z")); break;
      }
    }
    ole->Release();
  }
  // The engine is gone: every object it took was let go.
  for (auto& obj : objects)
    if (obj.refs != 1) std::abort();
  return 0;
}
