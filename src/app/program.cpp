/*
 * Builds every window of the program and passes requests between them, so no window has to reach
 * another one directly. The skin store comes first, then the recorder, then the file list, tag
 * editor, mode window, player and effects window. The destructor clears the global hooks before
 * destroying the windows in reverse order, with the recorder last. Most methods forward to one
 * window; a few also keep flags in library::FileList and core::Session in step.
 */
#include "app/program.h"

#include "capture/effects.h"
#include "core/mode.h"
#include "inspect/inspect.h"
#include "library/filelist.h"
#include "platform/prompt.h"
#include "skin/images.h"
#include "state/settings.h"
#include "state/state.h"

namespace app {

Program::Program() {
    // The skin store first: every window takes its pictures at creation,
    // the recording-control button too.
    mainwindow::Form4().FormCreate();
    // The recorder next: its creation runs the start-up sequence.
    form1_ = new mainwindow::TForm1(*this);
    // Closing the recorder deletes it, so later uses of form1_ have to allow for it being gone.
    form1_->setAttribute(Qt::WA_DeleteOnClose);
    platform::SetPromptOwner(form1_);
    form2_ = std::make_unique<library::TForm2>(*this);
    // The recorder docks the list under itself while the list is shown.
    form2_->installEventFilter(form1_);
    // The tag editor is given MediaInfo's tag block and stamp when it is created, not the tags of
    // any one file.
    tag_ = std::make_unique<tags::TFormTag>(inspect::MediaInfo.TagBlock,
                                            inspect::MediaInfo.TagStamp, *this);
    // mode_ and effects_ get form1_ at creation, and ~Program does not delete them.
    mode_ = new core::TFormMode(form1_);
    player_ = std::make_unique<playback::TFormPlayer>(*this);
    effects_ = new capture::TFormEffects(form1_);
    // The capture code reaches the effects window through this global; the destructor clears it
    // before any window is destroyed.
    capture::FormEffects = effects_;
}

// The prompt owner and FormEffects are cleared first, so nothing uses a window while the windows
// are being destroyed.
Program::~Program() {
    platform::SetPromptOwner(nullptr);
    capture::FormEffects = nullptr;
    player_.reset();
    tag_.reset();
    form2_.reset();
    delete form1_.data();
}

void Program::Show() {
    form1_->show();
    // With the file list turned on, the show/hide button shows its hide pictures and the list is
    // docked under the recorder.
    if (core::Settings.IsFileList) {
        form1_->ImageShowHide->SetPictures("ImageHide1", "ImageHide2");
        form1_->ImageShowHide->ShowHover();
        core::Session.HoverPending = true;
        // QRect::bottom() is the last row inside the frame, so +1 puts the list right under it: a
        // frame at y 100 that is 300 high has bottom 399, and the list starts at 400.
        ShowFileList({form1_->frameGeometry().left(), form1_->frameGeometry().bottom() + 1});
    }
}

// ---- the recorder window ----

QWidget* Program::FileListWindow() {
    // Null until the list reports that it has been created.
    return library::FileList.IsFileListCreated ? form2_.get() : nullptr;
}

void Program::ShowFileList(QPoint topLeft) {
    form2_->move(topLeft);
    form2_->show();
}

void Program::CloseFileList() {
    form2_->close();
}

QWidget* Program::TagEditorWindow() {
    return library::FileList.IsTagEditorShown ? tag_.get() : nullptr;
}

void Program::HideTagEditor() {
    tag_->hide();
    // Hiding the editor and clearing the flag go together, because TagEditorWindow reads the flag.
    library::FileList.IsTagEditorShown = false;
}

void Program::PlaySelected() {
    player_->show();
    player_->PlayFile();
}

void Program::ShowModeWindow(QPoint topLeft) {
    mode_->ShowAt(topLeft.x(), topLeft.y());
}

void Program::ShowEffects() {
    effects_->ShowUnder(*form1_);
}

void Program::FindFiles() {
    form2_->FindFiles();
}

void Program::ShowFiles() {
    form2_->ShowFiles();
}

void Program::SelectFile() {
    form2_->SelectFile();
}

void Program::ClearSummary() {
    form2_->ImageFileProp->setPixmap(mainwindow::Form4().Picture("ImageProp"));
    form2_->LabFile->clear();
    form2_->LabProp->clear();
}

// Minimising hides the list, tag editor and player and remembers which of them were visible.
// Restoring shows only those, skips null entries, and then forgets them.
void Program::ApplicationMinimized(bool minimized) {
    if (minimized) {
        hiddenByMinimise_.clear();
        for (QWidget* w : {static_cast<QWidget*>(form2_.get()), static_cast<QWidget*>(tag_.get()),
                           static_cast<QWidget*>(player_.get())}) {
            if (w->isVisible()) {
                hiddenByMinimise_.emplace_back(w);
                w->hide();
            }
        }
        return;
    }
    for (const auto& w : hiddenByMinimise_)
        if (w) w->show();
    hiddenByMinimise_.clear();
}

// ---- the file list ----

void Program::ShowPlayer() {
    // Shows the player only if it is hidden, so a visible player is not shown again.
    if (!player_->isVisible()) player_->show();
}

void Program::PlayFile() {
    player_->PlayFile();
}

void Program::StopPlaying() {
    player_->StopPlaying();
}

void Program::ClosePlayer() {
    player_->close();
}

void Program::FreePlayStream() {
    player_->FreePlayStream();
}

void Program::ClearTags() {
    tag_->ClearTags();
}

void Program::EnableTags() {
    tag_->EnableTags();
}

void Program::ShowID3v1Tags() {
    tag_->ShowID3v1Tags();
}

// Moves the editor first and then shows or hides it, so it appears at its new place.
void Program::PlaceTagEditor(int x, int y, bool show) {
    tag_->move(x, y);
    tag_->setVisible(show);
}

void Program::InspectFile() {
    inspect::InspectFile(core::Session.SelectedFile);
}

void Program::StoreSettings() {
    core::RegistryWrite();
}

QWidget* Program::MainWindow() {
    return form1_;
}

// ---- the player ----

void Program::EnableMainWindow(bool enabled) {
    if (form1_) form1_->setEnabled(enabled);
}

QPoint Program::MainWindowPos() {
    return form1_ ? form1_->pos() : QPoint();
}

void Program::FileDelete() {
    form2_->FileDelete();
}

// ---- the tag editor ----

void Program::TagEditorClosed() {
    // Only clears the flag; the window itself is already closed.
    library::FileList.IsTagEditorShown = false;
}

} // namespace app
