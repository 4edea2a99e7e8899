/*
 * Builds the frameless recordings window: a three-column grid of recordings with its own cell,
 * header and popup-menu painting, and a caption for the selected file. The library scan fills
 * RecordingList, whose Grid rows are 1-based with row 0 as the header, and whose RowPaths hold
 * each row's path. SyncGrid copies that table into the 0-based QTableWidget after every FindFiles
 * or ShowFiles. Grid clicks, keys and menu actions go to TForm2 handlers, which change
 * core::Session.SelectedFile and call peers_ for playing, tags and settings. A header click
 * toggles core::Settings.Sort and re-sorts the list.
 */
#include "library/filelist.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QWindow>

#include "library/convert.h"
#include "library/file_ops.h"
#include "library/scan.h"
#include "skin/blit.h"
#include "skin/images.h"
#include "skin/look.h"
#include "skin/skin_button.h"
#include "state/settings.h"
#include "state/state.h"

namespace library {

// Shared window flags: whether the window exists, the row of the last mouse release (0 for the
// header), and whether the tag editor is shown.
FileListState FileList;

namespace {

const QColor kHeaderFill(101, 115, 120);
const QColor kHeaderBorder(80, 80, 80);
const QColor kHeaderText(224, 224, 232);
const QColor kSelectedFill(133, 147, 152);
const QColor kSelectedText(0, 70, 0);
// Pixel budget shared by the file name and its bracketed properties in the caption.
constexpr int kCaptionWidth = 300;

// Caption icon of a file by its extension; empty for other files.
QString CaptionIconName(const std::string& ext) {
    if (ext == ".MP3") return "ImageMP3";
    if (ext == ".WAV") return "ImageWav";
    if (ext == ".OGG") return "ImageOgg";
    if (ext == ".WMA") return "ImageWMA";
    if (ext == ".FLAC") return "ImageFlac";
    return {};
}

// The grid's smaller icon of the same picture.
QString GridIconName(const std::string& ext) {
    const QString name = CaptionIconName(ext);
    // An unknown extension stays empty, so callers draw no icon for it.
    return name.isEmpty() ? name : name + "_24";
}

class CellDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& opt,
               const QModelIndex& index) const override {
        // The cell is filled and clipped by hand, so nothing of the base style's painting shows.
        const QRect r = opt.rect;
        const bool selected = opt.state & QStyle::State_Selected;
        p->save();
        p->fillRect(r, selected ? kSelectedFill : mainwindow::SkinColor);
        p->setPen(selected ? kSelectedText : mainwindow::AccentColor);
        // The clip also cuts the icon below, which starts 3 px above the cell, so its top rows are
        // lost.
        p->setClipRect(r);
        const QString text = index.data().toString();
        p->drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        if (index.column() == 0) {
            // The text still carries its leading blanks; only the extension after the last dot
            // matters here.
            const QString icon = GridIconName(UpperExtension(text.toStdString()));
            // The eight leading blanks of the name leave room for the icon.
            if (!icon.isEmpty())
                p->drawPixmap(r.left() + 1, r.top() - 3,
                              mainwindow::Form4().Picture(icon).scaled(24, 24, Qt::KeepAspectRatio,
                                                                       Qt::SmoothTransformation));
        }
        p->restore();
    }
};

// The popup menu draws its own items.
class FileMenu : public QMenu {
  public:
    using QMenu::QMenu;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (QAction* a : actions()) {
            if (!a->isVisible()) continue;
            // Separators map to draw index 0; other actions carry the 1-based index stored by the
            // constructor's add helper, which picks their icon and text.
            const int index = a->isSeparator() ? 0 : a->data().toInt();
            DrawMenuItem(p, actionGeometry(a), index, a == activeAction() && a->isEnabled());
        }
    }
};

} // namespace

void DrawMenuItem(QPainter& p, const QRect& rect, int drawIndex, bool selected) {
    // The raster rules: right and bottom are one past the item.
    const int left = rect.left(), top = rect.top();
    const int right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
    const int height = rect.height();
    p.save();
    // Selected items get a 1-px border and a vertical gradient. Each line b is 2*b darker per
    // channel; for a 20-px item b runs from 0 to 17, filling rows top+1 to top+18 inside the
    // border.
    if (selected) {
        p.setPen(QColor(130, 150, 135));
        p.setBrush(QColor(245, 255, 240));
        p.drawRect(left, top, rect.width() - 1, height - 1);
        for (int b = 0; b <= height - 3; ++b) {
            p.setPen(QColor(std::max(0, 245 - 2 * b), std::max(0, 255 - 2 * b),
                            std::max(0, 240 - 2 * b)));
            p.drawLine(left + 1, top + 1 + b, right - 2, top + 1 + b);
        }
    } else {
        p.fillRect(rect, QColor(235, 235, 230));
        // A 21-px strip at the menu's left edge, from x 0 to x 20, grows darker towards x 20 (255
        // - 60 = 195 there). Item text starts at x 25, just right of it.
        for (int x = 20; x >= 0; --x) {
            p.setPen(QColor(255 - 3 * x, 255 - 3 * x, 255 - 3 * x));
            p.drawLine(x, top, x, bottom - 1);
        }
        if (drawIndex == 0) {
            p.setPen(QColor(150, 150, 150));
            // Styles that make separators thinner than that get it in their middle.
            const int y = top + std::min(3, height / 2);
            p.drawLine(2, y, right - 1, y);
        }
    }
    // Items 1 to 6 take icon ImageListMenu_0 to ImageListMenu_5 and their text from MenuItemText.
    // While recording, or with no file selected, every item is grey and has no icon.
    if (drawIndex > 0) {
        const auto& s = core::Session;
        QColor text = selected ? QColor(0, 0, 60) : QColor(0, 0, 0);
        if (s.IsRecording || s.SelectedFile.empty()) {
            text = QColor(192, 192, 192);
        } else {
            p.drawPixmap(
                1, top + 1,
                mainwindow::Form4().Picture(QString("ImageListMenu_%1").arg(drawIndex - 1)));
        }
        p.setPen(text);
        p.drawText(QRect(25, top + 1, right - 25, height - 1), Qt::AlignLeft | Qt::AlignTop,
                   QString::fromStdString(MenuItemText(drawIndex)));
    }
    p.restore();
}

// ---- grid ----

FileGrid::FileGrid(TForm2* owner) : QTableWidget(owner), owner_(owner) {
    // Rows and header are both 17 px. The fixed widths 160 + 60 + 135 = 355 leave 13 px of the
    // 368-px grid beside the columns, where the always-on scroll bar sits.
    setColumnCount(3);
    setHorizontalHeader(new FileGridHeader(owner));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(17);
    horizontalHeader()->setFixedHeight(17);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setShowGrid(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    // The delegate paints every cell, so the palette below only covers areas outside the cells.
    setItemDelegate(new CellDelegate(this));
    setWordWrap(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, mainwindow::SkinColor);
    pal.setColor(QPalette::Window, mainwindow::SkinColor);
    pal.setColor(QPalette::Text, QColor(208, 208, 216));
    setPalette(pal);
    setColumnWidth(0, 160);
    setColumnWidth(1, 60);
    setColumnWidth(2, 135);
}

void FileGrid::mouseReleaseEvent(QMouseEvent* e) {
    QTableWidget::mouseReleaseEvent(e);
    const int row = rowAt(e->position().toPoint().y());
    // Rows go to the owner as 1-based numbers. -1 means below the last row, and 0 is kept for
    // header clicks from FileGridHeader.
    owner_->SGridFilesMouseUp(row < 0 ? -1 : row + 1, e->position().toPoint().x());
}

void FileGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    QTableWidget::mouseDoubleClickEvent(e);
    owner_->SGridFilesDblClick();
}

void FileGrid::keyPressEvent(QKeyEvent* e) {
    // Only these four keys are taken from the grid; every other key keeps the table's own
    // navigation.
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Delete:
        owner_->SGridFilesKeyDown(e->key());
        return;
    default:
        QTableWidget::keyPressEvent(e);
    }
}

FileGridHeader::FileGridHeader(TForm2* owner) : QHeaderView(Qt::Horizontal, owner), owner_(owner) {
    setSectionsClickable(false);
    setHighlightSections(false);
}

void FileGridHeader::paintSection(QPainter* p, const QRect& rect, int col) const {
    p->save();
    // The box reaches 1 px above the section, and the adjusted rectangle keeps its border inside
    // the box.
    const QRect box(rect.left(), rect.top() - 1, rect.width(), rect.height() + 1);
    p->setPen(kHeaderBorder);
    p->setBrush(kHeaderFill);
    p->drawRect(box.adjusted(0, 0, -1, -1));
    p->setPen(kHeaderText);
    static const char* const texts[] = {" Name", "Duration", "Date          Time"};
    static const int textX[] = {36, 16, 20};
    // A section outside the three known columns gets the box but no text or arrow.
    if (col < 0 || col > 2) {
        p->restore();
        return;
    }
    p->drawText(QRect(rect.left() + textX[col], rect.top(), rect.width(), rect.height()),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, texts[col]);
    const int sort = core::Settings.Sort;
    // Sort codes pair up per column: 1/2 name, 3/4 duration, 5/6 date; odd codes are ascending.
    // For example, sort 4 gives (4-1)/2 = 1, the Duration column, drawn with ImageDown.
    if (sort >= 1 && sort <= 6 && (sort - 1) / 2 == col) {
        const bool ascending = sort % 2 == 1;
        // In column 0 the arrow sits at 20 px, in the gap before the text at 36 px.
        const int x = rect.left() + (col == 0 ? 20 : 2);
        p->drawPixmap(x, rect.top() + 2, 16, 16,
                      mainwindow::Form4().Picture(ascending ? "ImageUp" : "ImageDown"));
    }
    p->restore();
}

void FileGridHeader::mousePressEvent(QMouseEvent* e) {
    // The base press handling is skipped; the header acts only on release.
    e->accept();
}

void FileGridHeader::mouseReleaseEvent(QMouseEvent* e) {
    // x is in header coordinates, which SGridFilesMouseUp resolves with the header's own
    // logicalIndexAt.
    owner_->SGridFilesMouseUp(0, e->position().toPoint().x());
}

// ---- window ----

TForm2::TForm2(FileListPeers& peers, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), peers_(peers) {
    setWindowTitle("Kestrune");
    setFixedSize(399, 299);
    mainwindow::FillBackground(this, mainwindow::SkinColor);
    QFont f("Liberation Sans");
    f.setPixelSize(11);
    setFont(f);

    auto& store = mainwindow::Form4();
    ImageFileList = new mainwindow::PictureLabel(this);
    ImageFileList->setGeometry(0, 0, 399, 299);
    ImageFileList->setPixmap(store.Picture("ImageFileList"));
    ImageFileList->setMouseTracking(true);
    // Presses on the background picture drag the window; mouse moves over it reset the tag
    // button's look.
    ImageFileList->installEventFilter(this);

    SGridFiles = new FileGrid(this);
    SGridFiles->setGeometry(16, 18, 368, 239);
    SGridFiles->setContextMenuPolicy(Qt::CustomContextMenu);

    ImageTag = new mainwindow::SkinButton(this, "ImageTag1", "ImageTag2", QPoint(364, 268));
    ImageTag->setToolTip("TAG Editor");
    ImageTag->onClick = [this] { ImageTagClick(); };

    ImageFileProp = new QLabel(this);
    ImageFileProp->setGeometry(18, 273, 16, 16);
    ImageFileProp->setToolTip("File Properties");
    ImageFileProp->setPixmap(store.Picture("ImageProp"));
    LabFile = new QLabel(this);
    LabFile->move(35, 274);
    LabFile->setToolTip("File Properties");
    LabProp = new QLabel(this);
    LabProp->move(35, 274);
    LabProp->setToolTip("File Properties");
    mainwindow::SetTextColour(LabFile, QColor(0, 90, 0));
    mainwindow::SetTextColour(LabProp, QColor(0, 70, 0));

    PMenu = new FileMenu(this);
    // The draw index goes into the action's data, where FileMenu::paintEvent reads it.
    auto add = [this](const char* caption, int drawIndex, auto slot) {
        QAction* a = PMenu->addAction(caption);
        a->setData(drawIndex);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    pmPlay = add("Play", 1, [this] {
        peers_.ShowPlayer();
        peers_.PlayFile();
    });
    pmStop = add("Stop", 2, [this] { peers_.StopPlaying(); });
    PMenu->addSeparator();
    pmRename = add("Rename File...", 3, [this] {
        peers_.ClosePlayer();
        RenameRecording(*this);
    });
    pmWav2MP3 = add("Convert  to MP3 (320 kbps)", 4, [this] {
        peers_.ClosePlayer();
        ConvertCurrentToMp3(*this);
    });
    PMenu->addSeparator();
    pmMove = add("Move File...", 5, [this] {
        peers_.ClosePlayer();
        MoveRecordings(*this);
    });
    pmDelete = add("Delete File...", 6, [this] {
        peers_.ClosePlayer();
        FileDelete();
    });
    // Enabled states are rebuilt each time the menu opens, from the file selected at that moment.
    connect(PMenu, &QMenu::aboutToShow, this, [this] { PMenuPopup(); });
    connect(SGridFiles, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PMenu->popup(SGridFiles->viewport()->mapToGlobal(at)); });
    // Keys move the current cell; a click selects its row even when that
    // row is already current (after a delete the next file moves up into it).
    connect(SGridFiles, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (row >= 0) SGridFilesSelectCell(row + 1);
    });
    connect(SGridFiles, &QTableWidget::cellPressed, this, [this](int row, int) {
        if (row >= 0) SGridFilesSelectCell(row + 1);
    });

    // The scan fills the list, the sort fills the grid, and only after both is the window flagged
    // as created; the destructor clears the flag.
    FindFiles();
    ShowFiles();
    FileList.IsFileListCreated = true;
}

TForm2::~TForm2() {
    FileList.IsFileListCreated = false;
}

bool TForm2::IsEmpty() const {
    return RecordingList.Count == 0;
}

void TForm2::Rescan() {
    // The wait cursor covers only the disk scan, which measures each file's duration; sorting
    // follows after it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FindFiles();
    QApplication::restoreOverrideCursor();
    ShowFiles();
}

void TForm2::SetGridEnabled(bool on) {
    SGridFiles->setEnabled(on);
}

QWidget* TForm2::MainWindow() {
    return peers_.MainWindow();
}

void TForm2::FindFiles() {
    library::FindFiles();
    // The scan moves rows and resets Grid.SelectedRow to -1, so the old highlight would point at
    // another file.
    SGridFiles->clearSelection();
    SyncGrid();
}

void TForm2::ShowFiles() {
    library::ShowFiles();
    SyncGrid();
}

void TForm2::FileDelete() {
    library::FileDelete(*this);
}

void TForm2::SyncGrid() {
    const GridTable& g = RecordingList.Grid;
    // RowCount includes header row 0, so 6 gives 5 table rows. An empty scan sets RowCount to 2,
    // which still shows one blank row.
    const int rows = std::max(g.RowCount, 2) - 1;
    // Programmatic changes are no user selection.
    SGridFiles->blockSignals(true);
    if (SGridFiles->rowCount() != rows) SGridFiles->setRowCount(rows);
    for (int r = 1; r <= rows; ++r)
        for (int c = 0; c < 3; ++c) {
            // Rows beyond the stored cells show empty text.
            const QString text = static_cast<size_t>(r) < g.Cells.size()
                                     ? QString::fromStdString(g.Cells[static_cast<size_t>(r)][c])
                                     : QString();
            QTableWidgetItem* it = SGridFiles->item(r - 1, c);
            if (!it)
                SGridFiles->setItem(r - 1, c, new QTableWidgetItem(text));
            else if (it->text() != text)
                it->setText(text);
        }
    // After FindFiles, SelectedRow is -1 and no row is reselected. ShowFiles sets it to the row
    // whose path equals the session's selected file.
    if (g.SelectedRow >= 1 && g.SelectedRow <= rows) {
        SGridFiles->setCurrentCell(g.SelectedRow - 1, 0);
        // Clearing first leaves exactly this row selected.
        SGridFiles->clearSelection();
        SGridFiles->selectRow(g.SelectedRow - 1);
    }
    SGridFiles->blockSignals(false);
    SGridFiles->viewport()->update();
}

std::string TForm2::RowPath(int row) const {
    const auto& paths = RecordingList.RowPaths;
    // Index 0 belongs to the header; out-of-range rows yield an empty path.
    if (row < 1 || static_cast<size_t>(row) >= paths.size()) return "";
    return paths[static_cast<size_t>(row)];
}

std::string TForm2::CellText(int row, int col) const {
    const QTableWidgetItem* it = SGridFiles->item(row - 1, col);
    return it ? it->text().toStdString() : "";
}

int TForm2::RowCount() const {
    // Counts the header row too, matching the 1-based rows of the other methods.
    return SGridFiles->rowCount() + 1;
}

std::vector<std::string> TForm2::SelectedRowPaths() const {
    std::vector<std::string> out;
    const auto ranges = SGridFiles->selectedRanges();
    if (ranges.isEmpty()) return out;
    // Takes the span from the topmost to the bottommost selected row, so any rows between two
    // ranges are included. Rows without a file give empty paths.
    int top = ranges.front().topRow(), bottom = ranges.front().bottomRow();
    for (const auto& r : ranges) {
        top = std::min(top, r.topRow());
        bottom = std::max(bottom, r.bottomRow());
    }
    for (int r = top; r <= bottom; ++r)
        out.push_back(RowPath(r + 1));
    return out;
}

void TForm2::SGridFilesSelectCell(int row) {
    const auto& s = core::Session;
    const std::string path = RowPath(row);
    // The highlight row is kept even when the steps below are skipped, so the next SyncGrid
    // restores it.
    if (row > 0) RecordingList.Grid.SelectedRow = row;
    // Re-picking the current file, a blank row, or any pick while recording or paused changes
    // nothing further.
    if (RecordingList.Count == 0 || s.IsRecording || s.IsPaused || row == 0 ||
        path == s.SelectedFile || path.empty())
        return;
    // The play stream is freed before SelectedFile changes.
    peers_.FreePlayStream();
    core::Session.SelectedFile = path;
    SelectFile();
}

void TForm2::SelectFile() {
    core::Session.SelectedFileInfo.clear();
    // Old tags are cleared first; only MP3 files get tags shown again.
    peers_.ClearTags();
    peers_.InspectFile();
    if (UpperExtension(core::Session.SelectedFile) == ".MP3") {
        peers_.EnableTags();
        peers_.ShowID3v1Tags();
    }
    // Runs last, so the caption reads whatever SelectedFileInfo holds after InspectFile.
    ShowFileCaption();
}

void TForm2::ShowFileCaption() {
    LabFile->clear();
    LabProp->clear();
    const std::string& file = core::Session.SelectedFile;
    auto& store = mainwindow::Form4();
    if (file.empty()) {
        ImageFileProp->setPixmap(store.Picture("ImageProp"));
        return;
    }
    const QFontMetrics fm(font());
    QString name = QString::fromStdString(FileNameOf(file));
    QString props = QString::fromStdString("  [" + core::Session.SelectedFileInfo + "]");
    // A name wider than the budget is cut until it fits, and no properties are shown. Otherwise
    // the properties get what is left; a 220-px name leaves them 80 px.
    if (fm.horizontalAdvance(name) > kCaptionWidth) {
        while (!name.isEmpty() && fm.horizontalAdvance(name) > kCaptionWidth)
            name.chop(1);
    } else {
        const int room = kCaptionWidth - fm.horizontalAdvance(name);
        while (!props.isEmpty() && fm.horizontalAdvance(props) > room)
            props.chop(1);
        LabProp->setText(props);
    }
    LabFile->setText(name);
    LabFile->adjustSize();
    LabProp->adjustSize();
    // The properties label starts right where the drawn name ends.
    LabProp->move(LabFile->x() + fm.horizontalAdvance(name), LabProp->y());
    const QString icon = CaptionIconName(UpperExtension(file));
    if (!icon.isEmpty()) ImageFileProp->setPixmap(store.Picture(icon));
}

void TForm2::SGridFilesMouseUp(int row, int x) {
    // Recorded for SGridFilesDblClick, which ignores double clicks that follow a header click.
    FileList.LastClickRow = row;
    if (row != 0) return;
    QHeaderView* h = SGridFiles->horizontalHeader();
    const int col = h->logicalIndexAt(x);
    // Clicks within 5 pixels of a column border do nothing.
    if (col < 0 || h->logicalIndexAt(x - 5) != col || h->logicalIndexAt(x + 5) != col) return;
    int& sort = core::Settings.Sort;
    switch (col) {
    case 0:
        // A repeated click on the same column flips its direction. Coming from another column's
        // sort, the click starts ascending (1, 3 or 5).
        sort = sort == 1 ? 2 : 1;
        break;
    case 1:
        sort = sort == 3 ? 4 : 3;
        break;
    default:
        sort = sort == 5 ? 6 : 5;
        break;
    }
    h->viewport()->update();
    ShowFiles();
    // The new order is re-sorted at once and then saved with the settings.
    peers_.StoreSettings();
}

void TForm2::SGridFilesDblClick() {
    const auto& s = core::Session;
    if (s.IsPaused || s.IsRecording || RecordingList.Count == 0 || FileList.LastClickRow == 0)
        return;
    // The player is shown only if hidden, then plays the selected file.
    if (!s.IsPlayerShown) peers_.ShowPlayer();
    peers_.PlayFile();
}

void TForm2::SGridFilesKeyDown(int key) {
    // While recording, none of these keys does anything.
    if (core::Session.IsRecording) return;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        peers_.ShowPlayer();
        peers_.PlayFile();
        break;
    case Qt::Key_Escape:
        peers_.ClosePlayer();
        peers_.StopPlaying();
        break;
    case Qt::Key_Delete:
        peers_.ClosePlayer();
        FileDelete();
        break;
    default:
        break;
    }
}

void TForm2::PMenuPopup() {
    // Everything starts disabled, and the convert item hidden, before MenuStateFor decides.
    for (QAction* a : {pmPlay, pmStop, pmRename, pmWav2MP3, pmMove, pmDelete})
        a->setEnabled(false);
    pmWav2MP3->setVisible(false);
    // The format comes from the WAV's own header: the same values the
    // inspection shows for it.
    WavPcm wav;
    const std::string& file = core::Session.SelectedFile;
    const bool isWav = UpperExtension(file) == ".WAV" && ReadWavPcm(file, &wav);
    // Files that are not WAV, or whose header cannot be read, pass 0 bits and 0 rate.
    const MenuState m = MenuStateFor(isWav ? wav.bitsPerSample : 0, isWav ? wav.sampleRate : 0);
    for (QAction* a : {pmPlay, pmStop, pmRename, pmDelete, pmMove})
        a->setEnabled(m.commandsEnabled);
    pmWav2MP3->setVisible(m.convertShown);
    pmWav2MP3->setEnabled(m.convertShown);
    // The shown texts are longer than the stored captions the menu is sized by.
    pmWav2MP3->setText(QString::fromStdString(MenuItemText(4)) + "  ");
}

void TForm2::ImageTagClick() {
    FileList.IsTagEditorShown = !FileList.IsTagEditorShown;
    // The editor is placed against this window's right edge, level with its top.
    peers_.PlaceTagEditor(x() + width(), y(), FileList.IsTagEditorShown);
}

void TForm2::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // An empty first name cell means the grid was never filled; ShowFiles returns at once when
    // there are no files.
    if (CellText(1, 0).empty()) ShowFiles();
}

void TForm2::closeEvent(QCloseEvent* e) {
    // Only the flag is cleared here; the tag editor itself is not told.
    FileList.IsTagEditorShown = false;
    QWidget::closeEvent(e);
}

void TForm2::mousePressEvent(QMouseEvent* e) {
    // Any button but the right one drags the frameless window. The handle can be null before the
    // window is first shown.
    if (e->button() != Qt::RightButton && windowHandle()) windowHandle()->startSystemMove();
}

bool TForm2::eventFilter(QObject* o, QEvent* e) {
    if (o == ImageFileList) {
        if (e->type() == QEvent::MouseMove) ImageTag->RestoreNormal();
        if (e->type() == QEvent::MouseButtonPress) {
            mousePressEvent(static_cast<QMouseEvent*>(e));
            // The press is used up, so the label never sees it.
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

} // namespace library
