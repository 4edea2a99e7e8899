/*
 * Builds and runs the frameless 249 by 299 tag editor for the selected recording. It lays fields
 * for title, album, genre, artist, comment and year over a skin background picture, with skin
 * Close and Save buttons. The tag bytes and a stamp value belong to the caller and are held by
 * reference. ShowID3v1Tags parses those bytes into the fields; ClearTags empties the fields and
 * disables them. Any edit enables Save while the selected file has an .MP3 extension. SaveTag
 * refuses a CD-ROM folder and lets pending events run; WriteTag then builds the tag from the
 * fields and writes it to the file selected at that moment. Closing the editor tells the peers.
 */
#include "tags/tags.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include "platform/drive_type.h"
#include "platform/prompt.h"
#include "skin/blit.h"
#include "skin/images.h"
#include "skin/look.h"
#include "skin/skin_button.h"
#include "state/settings.h"
#include "state/state.h"

namespace tags {

// Points at the editor that is alive, set by its constructor.
TFormTag* FormTag = nullptr;

namespace {

constexpr const char* kCdromText = "Could not save to the CDROM drive";

// Item painting of the genre list: the selected entry light with dark green
// text, the others in the skin's colours; the name at the item's corner.
class GenreDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& opt,
               const QModelIndex& index) const override {
        bool selected = opt.state & QStyle::State_Selected;
        // Each item paints its own background and text, so no style highlight shows: the selected
        // entry gets the grey fill and the dark green pen.
        p->fillRect(opt.rect, selected ? QColor(133, 147, 152) : mainwindow::SkinColor);
        p->setPen(selected ? QColor(0, 70, 0) : mainwindow::AccentColor);
        p->setFont(opt.font);
        p->drawText(opt.rect, Qt::AlignLeft | Qt::AlignTop, index.data().toString());
    }
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        // Items are a fixed 13 pixels tall; only the width comes from the base delegate.
        return QSize(QStyledItemDelegate::sizeHint(opt, index).width(), 13);
    }
};

// The background picture: moving over it takes the hover pictures away.
class Background : public mainwindow::PictureLabel {
  public:
    std::function<void()> onMove;
    using PictureLabel::PictureLabel;

  protected:
    void mouseMoveEvent(QMouseEvent* e) override {
        // Moves arrive with no button held only because the constructor turns on mouse tracking
        // for this label.
        if (onMove) onMove();
        e->accept();
    }
};

QFont FormFont() {
    QFont f("Liberation Sans");
    // The size is set in pixels rather than points, so the text height does not follow the
    // screen's DPI setting.
    f.setPixelSize(11);
    return f;
}

void StyleField(QWidget* w) {
    QPalette pal = w->palette();
    // Background and text colours go into all three roles a line edit or combo box may paint from,
    // so both widgets show the skin's colours.
    for (auto role : {QPalette::Base, QPalette::Window, QPalette::Button})
        pal.setColor(role, mainwindow::SkinColor);
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        pal.setColor(role, mainwindow::AccentColor);
    pal.setColor(QPalette::Disabled, QPalette::Base, mainwindow::SkinColor);
    w->setPalette(pal);
    // Needed for the widget to paint its Window colour behind itself.
    w->setAutoFillBackground(true);
}

} // namespace

GenreBox::GenreBox(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new GenreDelegate(this));
    setFrame(false);
}

void GenreBox::hidePopup() {
    QComboBox::hidePopup();
    // Runs after the base class has closed the popup. The editor uses it to move focus to the
    // artist field.
    if (onPopupClosed) onPopupClosed();
}

std::string UpperExtension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder, so "/a.b/take" has no extension, while
    // "/rec/song.mp3" gives ".MP3".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return QString::fromStdString(path.substr(dot)).toUpper().toStdString();
}

TFormTag::TFormTag(TagBytes& block, int32_t& stamp, TagEditorPeers& peers, QWidget* parent)
    : QWidget(parent), block_(block), stamp_(stamp), peers_(peers) {
    FormTag = this;
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The fixed size matches the geometry of the background label set below.
    setFixedSize(249, 299);
    setFont(FormFont());
    mainwindow::FillBackground(this, mainwindow::SkinColor);

    auto* bg = new Background(this);
    bg->setPixmap(mainwindow::Form4().Picture("ImageFormTag"));
    bg->setGeometry(0, 0, 249, 299);
    bg->setMouseTracking(true);
    // Hover pictures stay until RestoreNormal is called, so moving onto the background is what
    // takes them off both buttons.
    bg->onMove = [this] { RestoreButtons(); };
    ImageFormTag = bg;

    auto label = [this](const char* text, int x, int y) {
        auto* l = new QLabel(text, this);
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    auto edit = [this](int x, int y, int w) {
        auto* e = new QLineEdit(this);
        e->setGeometry(x, y, w, 18);
        e->setFrame(false);
        StyleField(e);
        // textChanged also fires on setText and clear, so filling or emptying the fields calls
        // FieldChanged as well.
        connect(e, &QLineEdit::textChanged, this, [this] { FieldChanged(); });
        return e;
    };
    LabTitle = label("Title", 58, 10);
    EditTitle = edit(15, 30, 218);
    LabAlbum = label("Album", 55, 56);
    EditAlbum = edit(15, 77, 218);
    LabGenre = label("Genre", 53, 104);
    CmbBoxGenre = new GenreBox(this);
    CmbBoxGenre->setGeometry(15, 123, 218, 18);
    StyleField(CmbBoxGenre);
    // The popup list gets the same colours as the box.
    CmbBoxGenre->view()->setPalette(CmbBoxGenre->palette());
    connect(CmbBoxGenre, &QComboBox::currentTextChanged, this, [this] { FieldChanged(); });
    LabArtist = label("Artist", 57, 152);
    EditArtist = edit(15, 172, 218);
    LabComment = label("Comment", 46, 200);
    EditComment = edit(15, 220, 218);
    LabYear = label("Year", 58, 248);
    EditYear = edit(15, 267, 116);
    // After a genre is chosen from the list, typing continues in the artist field.
    CmbBoxGenre->onPopupClosed = [this] { EditArtist->setFocus(); };

    ImageClose = new mainwindow::SkinButton(this, "ImageClose1", "ImageClose2", QPoint(225, 5));
    // Resized after construction, which overrides the size taken from the picture.
    ImageClose->resize(19, 19);
    ImageClose->setToolTip("Close");
    ImageClose->onClick = [this] { close(); };
    ImageSave = new mainwindow::SkinButton(this, "ImageSave1", "ImageSave2", QPoint(212, 265));
    ImageSave->resize(27, 27);
    ImageSave->setToolTip("Save");
    // While saveEnabled_ is false, the Save button ignores both the mouse and presses from
    // assistive technology.
    ImageSave->enabled = [this] { return saveEnabled_; };
    ImageSave->onClick = [this] { SaveTag(); };

    FillGenres();
}

TFormTag::~TFormTag() {
    // The children outlive this part of the object while the base class
    // destroys them; none of them may call back into it then.
    CmbBoxGenre->onPopupClosed = nullptr;
    // Disconnects every signal of each child from this object, so the textChanged and
    // currentTextChanged lambdas cannot reach FieldChanged while the children are torn down.
    for (QObject* child : children())
        child->disconnect(this);
    // A newer editor may already hold FormTag, so it is cleared only if it still points here.
    if (FormTag == this) FormTag = nullptr;
}

void TFormTag::RestoreButtons() {
    ImageClose->RestoreNormal();
    ImageSave->RestoreNormal();
}

void TFormTag::FillGenres() {
    // Alphabetical without regard to case, as a sorted list box keeps them
    // ("Alternative" before "AlternRock").
    QStringList names;
    for (const char* name : GenreNames)
        names << QString::fromUtf8(name);
    // The sort is stable, so names that differ only in case keep their order from GenreNames.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    CmbBoxGenre->addItems(names);
    // No genre is selected until a tag sets one.
    CmbBoxGenre->setCurrentIndex(-1);
}

void TFormTag::SetFieldsEnabled(bool on, const QColor& labelColor) {
    // Labels are recoloured rather than disabled; only the inputs change their enabled state.
    for (QLabel* l : {LabTitle, LabAlbum, LabGenre, LabArtist, LabComment, LabYear})
        mainwindow::SetTextColour(l, labelColor);
    for (QWidget* w : {static_cast<QWidget*>(EditTitle), static_cast<QWidget*>(EditAlbum),
                       static_cast<QWidget*>(EditArtist), static_cast<QWidget*>(EditComment),
                       static_cast<QWidget*>(EditYear), static_cast<QWidget*>(CmbBoxGenre)})
        w->setEnabled(on);
}

void TFormTag::EnableTags() {
    SetFieldsEnabled(true, Qt::black);
}

void TFormTag::DisableTags() {
    SetFieldsEnabled(false, QColor(128, 128, 128));
}

void TFormTag::ClearTags() {
    for (QLineEdit* e : {EditTitle, EditArtist, EditAlbum, EditYear, EditComment})
        e->clear();
    CmbBoxGenre->setCurrentIndex(-1);
    DisableTags();
    // The genre list is emptied last; ShowID3v1Tags fills it again.
    CmbBoxGenre->clear();
}

void TFormTag::ShowID3v1Tags() {
    // Clearing before refilling stops the list from gathering duplicates over repeated calls.
    CmbBoxGenre->clear();
    FillGenres();
    const TagBytes& b = block_;
    // Without a tag marker, the fields keep their contents and no genre is selected.
    if (!HasTagMarker(b)) return;
    Id3v1Fields f = ParseTag(b);
    EditTitle->setText(QString::fromStdString(f.Title));
    EditArtist->setText(QString::fromStdString(f.Artist));
    EditComment->setText(QString::fromStdString(f.Comment));
    EditAlbum->setText(QString::fromStdString(f.Album));
    EditYear->setText(QString::fromStdString(f.Year));
    // The stored genre is a number into GenreNames, but the list is sorted by name, so the entry
    // is found by its exact text. If findText finds no match it returns -1, which leaves no genre
    // selected.
    if (f.Genre >= 0 && f.Genre < static_cast<int>(kGenreCount))
        CmbBoxGenre->setCurrentIndex(
            CmbBoxGenre->findText(QString::fromUtf8(GenreNames[static_cast<size_t>(f.Genre)]),
                                  Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TFormTag::FieldChanged() {
    // The extension test ignores case: ".mp3" and ".Mp3" both enable Save.
    if (UpperExtension(core::Session.SelectedFile) == ".MP3") saveEnabled_ = true;
}

void TFormTag::SaveTag() {
    if (UpperExtension(core::Session.SelectedFile) != ".MP3") return;
    // A folder on a CD-ROM drive gets an error message, and nothing is written.
    if (platform::IsCdromFolder(core::Settings.FolderName)) {
        platform::CurrentPrompt().Show(platform::MsgKind::Error, kCdromText);
        return;
    }
    QCoreApplication::processEvents();
    WriteTag();
}

void TFormTag::WriteTag() {
    Id3v1Fields f;
    f.Title = EditTitle->text().toStdString();
    f.Artist = EditArtist->text().toStdString();
    f.Album = EditAlbum->text().toStdString();
    f.Year = EditYear->text().toStdString();
    f.Comment = EditComment->text().toStdString();
    // The genre is converted from the box's text, not its index, because the list order differs
    // from the genre numbers.
    f.Genre = GenreByte(CmbBoxGenre->currentText().toStdString());
    // The events let run before the write may have changed the selection.
    const std::string path = core::Session.SelectedFile;
    if (UpperExtension(path) != ".MP3") return;
    // The caller's stamp and tag bytes are passed along with the new tag. A failed write shows the
    // writer's error text.
    WriteResult r = WriteTagToFile(path, BuildTag(f), stamp_, &block_);
    if (!r.ok) platform::CurrentPrompt().Show(platform::MsgKind::Error, r.error);
}

void TFormTag::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    // The peers are told after the base handling, so they learn of every close, including one from
    // the Close button.
    peers_.TagEditorClosed();
}

} // namespace tags
