// The module window's notice pump and key lookup: the notices its form
// windows post, handled once the posting handler has returned, among them
// the server's post-actions; and the keys its key filter reports, looked up
// among the actions of the window and of its active child.
#include "EKCModuleForm.h"

#include "EKBActions.h"
#include "EKCActionLogic.h"
#include "EKCLog.h"
#include "EKCModuleLogic.h"
#include "EKQtCallWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace {

// The event that makes the module window handle its queued notices.
const QEvent::Type kNoticeEvent = static_cast<QEvent::Type>(QEvent::User + 1050);

} // namespace

namespace {

// The post-actions as the module window carries them out: the active child
// is the one at the moment each post-action runs.
class TPostActionTarget : public IEKPostActionTarget
{
public:
    explicit TPostActionTarget(TEKCModuleForm &module) : Module(module) {}

    void CloseActiveChild() override
    {
        if (TEKCForm *child = Module.ActiveChild())
            child->CloseWindow();
    }
    void ShowMessage(const std::string &message) override { ShowInfo(message); }
    bool OpenForm(std::int32_t formId, std::int32_t entityId, std::int32_t instance) override
    {
        if (FOpened >= kMaxFormsPerAnswer) {
            if (!FRefused)
                ShowUserError("opening form", TooManyFormsText(FOpened));
            FRefused = true;
            return false;
        }
        ++FOpened;
        return Module.OpenForm({Module.ModuleId(), formId, entityId, instance}) != nullptr;
    }
    void RefreshFormValues(std::int32_t instance) override { Module.RefreshFormValues(instance); }
    bool ShowDocument(std::int32_t docId) override { return ChildOrModule().ShowDocument(docId); }
    bool SetFormData(const TEKFormData &values) override
    {
        TEKCForm *child = Module.ActiveChild();
        return !child || child->SetFormData(values);
    }
    void PreviewReport(std::int32_t dataId) override
    {
        if (TEKCForm *child = Module.ActiveChild())
            child->PreviewReport(dataId);
    }
    void RefreshModuleMenu() override { Module.RefreshModuleMenu(); }
    bool SaveDocumentToFile(std::int32_t docType, std::int32_t docId,
                            const std::string &fileName) override
    {
        return ChildOrModule().SaveDocumentToFile(docType, docId, fileName);
    }

private:
    TEKCForm &ChildOrModule()
    {
        TEKCForm *child = Module.ActiveChild();
        return child ? *child : Module;
    }

    TEKCModuleForm &Module;
    // The forms this answer's post-actions opened, and whether the rest were
    // refused (said once).
    int FOpened = 0;
    bool FRefused = false;
};

} // namespace

bool TEKCModuleForm::IsLoadingData() const
{
    return FWait.IsWaiting() || TEKQtCallWait::Waiting();
}

void TEKCModuleForm::RunPostActions(TEKPostActionList &list)
{
    TPostActionTarget target(*this);
    RunPostActionList(list, target);
}

void TEKCModuleForm::SetPendingPostActions(std::unique_ptr<TEKPostActionList> list)
{
    FPendingPostActions = std::move(list);
}

void TEKCModuleForm::PostNotice(TEKFormNotice notice, std::int32_t param)
{
    if (FDestroying)
        return;
    if (FNotices.Post(notice, param, FKeyShift))
        QCoreApplication::postEvent(this, new QEvent(kNoticeEvent));
}

void TEKCModuleForm::HandleNotice(const TEKNoticeEntry &entry)
{
    switch (entry.Notice) {
    case NoticeChildDestroyed:
        if (TEKCForm *child = ActiveChild())
            ActivateWindow(child->Instance);
        MergeMenus();
        WindowClose1->setEnabled(ActiveChild() != nullptr);
        FilePrint1->setEnabled(CanPrintActiveChild());
        UpdateShortcutBar(true);
        UpdateActionState();
        break;
    case NoticeChildActivated:
        try {
            if (TEKCForm *child = ActiveChild())
                SelectWindowTab(*child);
            MergeMenus();
            WindowClose1->setEnabled(ActiveChild() != nullptr);
            FilePrint1->setEnabled(CanPrintActiveChild());
            UpdateActionState();
        } catch (...) {
        }
        break;
    case NoticeKeyState:
        KeyState(entry.Param, entry.Shift);
        break;
    case NoticePostActions:
        if (FPendingPostActions) {
            // The list leaves the field first: a post-action may hand over a new one.
            std::unique_ptr<TEKPostActionList> list = std::move(FPendingPostActions);
            try {
                RunPostActions(*list);
            } catch (const std::exception &e) {
                WriteLog(9, "TEKCModuleForm.PostActions", e.what());
            } catch (...) {
                WriteLog(9, "TEKCModuleForm.PostActions", "unknown failure");
            }
        }
        break;
    }
}

void TEKCModuleForm::KeyState(std::int32_t key, TEKShiftState shift)
{
    UpdateShortcutBar(false);
    if (key == 0)
        return;
    QPointer<TEKCForm> child = ActiveChild();
    const std::vector<TEKKeyHit> hits =
        FindKeyActions(Actions.get(), child ? child->Actions.get() : nullptr,
                       static_cast<std::uint16_t>(key), shift);
    for (const TEKKeyHit &hit : hits) {
        if (!hit.InChild)
            ExecuteCommand(hit.CommandId);
        else if (child)
            child->ExecuteCommand(hit.CommandId);
    }
    // Ctrl+P prints unless a server action has taken the key.
    if (hits.empty() && key == 'P' && shift == ekssCtrl && child && child->Grid)
        PrintActiveChild();
}

void TEKCModuleForm::KeyEvent(QWidget &receiver, std::uint16_t key, TEKShiftState shift)
{
    FKeyShift = shift;
    TEKCForm *form = nullptr;
    for (QWidget *w = &receiver; w && !form; w = w->parentWidget())
        form = qobject_cast<TEKCForm *>(w);
    // The keys of a form window count where it previews them, and only its
    // own module window looks them up.
    if (form && form != this &&
        (!form->KeyPreview || !form->IsMdiChild() || form->ModuleForm != this))
        return;
    PostNotice(NoticeKeyState, key);
}

bool TEKCModuleForm::event(QEvent *event)
{
    if (event->type() == kNoticeEvent) {
        // A call of this thread waits: the notices (post-actions among
        // them, which make calls) wait in their queue until it is over.
        if (TEKQtCallWait::Waiting()) {
            RunAfterCalls(this,
                          [this] { QCoreApplication::postEvent(this, new QEvent(kNoticeEvent)); });
            return true;
        }
        const QPointer<TEKCModuleForm> self(this);
        TEKNoticeEntry entry;
        while (self && FNotices.Take(entry))
            HandleNotice(entry);
        return true;
    }
    if (FWait.HoldsDeletion(*event))
        return true;
    return TEKCForm::event(event);
}
