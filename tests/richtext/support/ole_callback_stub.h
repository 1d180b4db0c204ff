// A host's object callback for the engine's tests that decides nothing: every question is left to
// the engine (E_NOTIMPL), object insertion and deletion are allowed. Tests derive from it and
// answer only what they look at. Its count starts at 1 and never frees it: it lives on the stack.
#pragma once

#include "richtext/public/quor_ole.h"

namespace quortest {

struct OleCallbackStub : IQuorOleCallback {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT GetNewStorage(IStorage**) override { return E_NOTIMPL; }
  HRESULT GetInPlaceContext(IOleInPlaceFrame**, IOleInPlaceUIWindow**, OLEINPLACEFRAMEINFO*) override {
    return E_NOTIMPL;
  }
  HRESULT ShowContainerUI(BOOL) override { return S_OK; }
  HRESULT QueryInsertObject(CLSID*, IStorage*, LONG) override { return S_OK; }
  HRESULT DeleteObject(IOleObject*) override { return S_OK; }
  HRESULT QueryAcceptData(IDataObject*, CLIPFORMAT*, DWORD, BOOL, HGLOBAL) override { return E_NOTIMPL; }
  HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
  HRESULT GetClipboardData(CHARRANGE*, DWORD, IDataObject**) override { return E_NOTIMPL; }
  HRESULT GetDragDropEffect(BOOL, DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT GetContextMenu(WORD, IOleObject*, CHARRANGE*, HMENU*) override { return E_NOTIMPL; }

  ULONG refs = 1;
};

}  // namespace quortest
