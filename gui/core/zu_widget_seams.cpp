// What the widget base answers for services that other parts of the framework provide: the pop-up
// layer builder and the new-frame notifier, the file dialogs, and the document registry with the
// commands it drives. Each definition here is weak: the part that provides the service defines the
// same function in its own source, and that definition replaces this one when the library is linked.
// Until then each gives the answer for a missing service: nothing happens and no result is written.
#include "gui/core/zu_widget.h"

#define ZU_SEAM __attribute__((weak))

ZU_SEAM NewFrameNotifier* GetNewFrameNotifier() { return nullptr; }

// No widget factory: no layer is built.
ZU_SEAM void ZuWidget::CreatePopupLayer(const std::u16string&, ZuGuiArgs*) {}

// No dialog service: the user is never asked, no "result" is written.
ZU_SEAM void ZuWidget::ExecSaveFile(ZuGuiArgs*) {}
ZU_SEAM void ZuWidget::ExecOpenFile(ZuGuiArgs*) {}

// No document registry: the pending load is given up, nothing is requested.
ZU_SEAM int ZuWidget::LoadRemoteDocument() {
  remote_doc_pending = false;
  return 0;
}
ZU_SEAM int ZuWidget::RequestRemoteDoc() { return 0; }

// The document commands do nothing without a registry.
ZU_SEAM void ZuWidget::ExecReLoadData(ZuGuiArgs*) {}
ZU_SEAM void ZuWidget::ExecLoadData(ZuGuiArgs*) {}
ZU_SEAM void ZuWidget::ExecLoadRemoteDoc(ZuGuiArgs*) {}
ZU_SEAM void ZuWidget::ExecUpdataDocData(ZuGuiArgs*) {}
ZU_SEAM void ZuWidget::ExecLoadDataFromVelm(ZuGuiArgs*) {}
ZU_SEAM void ZuWidget::ExecUpdateDataFromVelm(ZuGuiArgs*) {}
ZU_SEAM void ZuWidget::ExecClearListDataFromVelm(ZuGuiArgs*) {}
