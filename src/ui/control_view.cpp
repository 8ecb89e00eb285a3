#include "ui/control_view.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <type_traits>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "host/controls.h"
#include "host/errors.h"
#include "host/user_actions.h"
#include "ui/colours.h"
#include "ui/fonts.h"

namespace ui {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

std::map<host::ControlType, ControlView::Factory>& factories() {
    static std::map<host::ControlType, ControlView::Factory> registered;
    return registered;
}

}  // namespace

namespace {
std::function<void()>& action_hook() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

void act(const std::function<void()>& action) {
    try {
        action();
    } catch (const host::ActionRefused&) {
        QApplication::beep();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trq05: %s\n", e.what());
    }
    if (action_hook()) action_hook()();
}

void set_action_hook(std::function<void()> hook) {
    action_hook() = std::move(hook);
}

ControlView::ControlView(host::Control& control, QWidget* widget, const Scale& scale)
    : QObject(widget), m_control{&control}, m_widget{widget}, m_scale{scale} {
    m_widget->setObjectName(qs(control.name()));
    m_widget->setFont(document_font());
}

ControlView::~ControlView() = default;

void ControlView::show_all() {
    for (auto p : {host::Property::position, host::Property::size, host::Property::visible,
                   host::Property::enabled, host::Property::backcolor, host::Property::text,
                   host::Property::checked, host::Property::items, host::Property::selection,
                   host::Property::tiptext, host::Property::picturename, host::Property::border}) {
        show(p);
    }
    m_link = std::make_unique<ModelLink>(
        *m_control, [this](host::Property p) { show(p); },
        [this] {
            // The control is gone: its widget takes no more input and goes when the event
            // loop comes back.
            m_widget->setEnabled(false);
            m_widget->hide();
            m_widget->deleteLater();
        });
}

void ControlView::show(host::Property p) {
    const host::Control& c = *m_control;
    switch (p) {
        case host::Property::position:
        case host::Property::size:
            // A window's place is its sheet's; its controls stand inside it from the corner.
            if (c.type_of() == host::ControlType::window) {
                m_widget->setGeometry(0, 0, m_scale.to_px(c.width()), m_scale.to_px(c.height()));
                break;
            }
            m_widget->setGeometry(m_scale.to_px(c.x()), m_scale.to_px(c.y()),
                                  m_scale.to_px(c.width()), m_scale.to_px(c.height()));
            break;
        case host::Property::visible:
            m_widget->setVisible(c.visible());
            break;
        case host::Property::enabled:
            m_widget->setEnabled(c.enabled());
            break;
        case host::Property::backcolor:
        case host::Property::textcolor:
            show_colours();
            break;
        default:
            break;
    }
}

void ControlView::show_colours() {
    const host::Control& c = *m_control;
    QPalette palette = m_widget->palette();
    const auto back = to_qcolor(c.backcolor());
    if (back) palette.setColor(background_role(), *back);
    const auto text = to_qcolor(c.textcolor());
    if (text) palette.setColor(text_role(), *text);
    m_widget->setPalette(palette);
    if (background_role() == QPalette::Window) m_widget->setAutoFillBackground(back.has_value());
}

void ControlView::raise_getfocus_on_focus_in() {
    struct Filter final : QObject {
        explicit Filter(ControlView* v) : QObject(v), view{v} {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::FocusIn) {
                const auto reason = static_cast<QFocusEvent*>(e)->reason();
                // Focus coming back after a pop-up or from another window is not a move of
                // the person's within the window.
                if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
                    act([this] { host::focus(view->control()); });
                }
            }
            return false;
        }
        ControlView* view;
    };
    m_widget->installEventFilter(new Filter(this));
}

namespace {

// A static text.
class LabelView final : public ControlView {
  public:
    LabelView(host::Control& c, QWidget* parent, const Scale& s)
        : ControlView(c, new QLabel(parent), s) {
        label()->setTextFormat(Qt::PlainText);
    }

  protected:
    void show(host::Property p) override {
        ControlView::show(p);
        if (p == host::Property::text) label()->setText(qs(control().text()));
        if (p == host::Property::border) show_border();
    }

    // The runtime's border styles as frames of the label.
    void show_border() {
        QFrame* f = label();
        switch (control().border()) {
            case host::Border::none:
                f->setFrameStyle(QFrame::NoFrame);
                break;
            case host::Border::box:
                f->setFrameStyle(QFrame::Box | QFrame::Plain);
                break;
            case host::Border::lowered:
                f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                break;
            case host::Border::raised:
                f->setFrameStyle(QFrame::Panel | QFrame::Raised);
                break;
            case host::Border::shadowbox:
                f->setFrameStyle(QFrame::Box | QFrame::Raised);
                break;
        }
    }

  private:
    QLabel* label() const { return static_cast<QLabel*>(widget()); }
};

class GroupBoxView final : public ControlView {
  public:
    GroupBoxView(host::Control& c, QWidget* parent, const Scale& s)
        : ControlView(c, new QGroupBox(parent), s) {}

  protected:
    void show(host::Property p) override {
        ControlView::show(p);
        if (p == host::Property::text) box()->setTitle(qs(control().text()));
    }

  private:
    QGroupBox* box() const { return static_cast<QGroupBox*>(widget()); }
};

// A line between two points of the parent, in its line colour (the text colour).
class LineWidget final : public QWidget {
  public:
    using QWidget::QWidget;
    QPoint from, to;
    int pen = 1;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::WindowText), pen));
        painter.drawLine(from, to);
    }
};

class LineView final : public ControlView {
  public:
    LineView(host::Control& c, QWidget* parent, const Scale& s)
        : ControlView(c, new LineWidget(parent), s) {
        widget()->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void show(host::Property p) override {
        if (p == host::Property::position || p == host::Property::size) {
            place();
            return;
        }
        ControlView::show(p);
        if (p == host::Property::backcolor) widget()->setAutoFillBackground(false);
    }

  private:
    void place() {
        const auto& ln = static_cast<const host::Line&>(control());
        auto* w = static_cast<LineWidget*>(widget());
        w->pen = std::max(1, scale().to_px(ln.thickness()));
        const QPoint a{scale().to_px(ln.begin_x()), scale().to_px(ln.begin_y())};
        const QPoint b{scale().to_px(ln.end_x()), scale().to_px(ln.end_y())};
        const QRect box = QRect(a, b).normalized().adjusted(-w->pen, -w->pen, w->pen, w->pen);
        w->setGeometry(box);
        w->from = a - box.topLeft();
        w->to = b - box.topLeft();
        w->update();
    }
};

// A check box and a radio button do not change themselves: a click is handed to the runtime,
// which sets the model's state, and the widget follows the model.
template <class Button>
class ModelButton final : public Button {
  public:
    explicit ModelButton(QWidget* parent) : Button(parent) {
        this->setCheckable(true);
        this->setAutoExclusive(false);
    }
    host::Control* control = nullptr;

  protected:
    void nextCheckState() override {
        act([this] { host::click(*control); });
    }
};

template <class Button, class Model>
class ButtonView final : public ControlView {
  public:
    ButtonView(host::Control& c, QWidget* parent, const Scale& s)
        : ControlView(c, new ModelButton<Button>(parent), s) {
        static_cast<ModelButton<Button>*>(widget())->control = &c;
        raise_getfocus_on_focus_in();
    }

  protected:
    void show(host::Property p) override {
        ControlView::show(p);
        auto* b = static_cast<Button*>(widget());
        if (p == host::Property::text) b->setText(qs(control().text()));
        if (p == host::Property::checked) {
            const QSignalBlocker quiet(b);
            b->setChecked(static_cast<const Model&>(control()).checked());
        }
    }
};

// The face a picture button's picture names. The program's windows use one picture, a small
// yellow button; its look is drawn here rather than read from a file.
QString button_face(const std::string& picture) {
    if (picture.find("yellow") == std::string::npos) return {};
    return QStringLiteral(
        "QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fffbe0, "
        "stop:0.45 #ffe680, stop:1 #f2c200); border: 1px solid #b38f00; border-radius: 3px; "
        "padding: 2px 6px; }"
        "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fffdf0, "
        "stop:1 #ffd633); }"
        "QPushButton:pressed { background: #e6b800; }"
        "QPushButton:focus { border: 1px solid #5a4700; }");
}

class PushButtonView final : public ControlView {
  public:
    PushButtonView(host::Control& c, QWidget* parent, const Scale& s)
        : ControlView(c, new QPushButton(parent), s) {
        connect(button(), &QPushButton::clicked, this,
                [this] { act([this] { host::click(control()); }); });
        button()->installEventFilter(this);
        raise_getfocus_on_focus_in();
    }

  protected:
    // Enter on a button that has the focus presses it, as the space bar does.
    bool eventFilter(QObject* watched, QEvent* e) override {
        // Compared as objects: while the button is being destroyed (its focus cleared) it is no
        // longer a QPushButton.
        if (watched == widget() && e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
                static_cast<QKeyEvent*>(e)->modifiers() == Qt::NoModifier) {
                button()->click();
                return true;
            }
        }
        return ControlView::eventFilter(watched, e);
    }
    [[nodiscard]] QPalette::ColorRole background_role() const override { return QPalette::Button; }
    [[nodiscard]] QPalette::ColorRole text_role() const override { return QPalette::ButtonText; }
    void show(host::Property p) override {
        ControlView::show(p);
        if (p == host::Property::text) button()->setText(qs(control().text()));
        if (p == host::Property::tiptext) {
            button()->setToolTip(qs(static_cast<const host::PictureButton&>(control()).tiptext()));
        }
        if (p == host::Property::picturename) {
            button()->setStyleSheet(
                button_face(static_cast<const host::PictureButton&>(control()).picturename()));
        }
    }

  private:
    QPushButton* button() const { return static_cast<QPushButton*>(widget()); }
};

// An edit: the person types freely, and leaving it hands the typed text to the runtime; the
// edit then shows what the model holds (a mask keeps only what it admits). A one-line edit
// (also an edit mask) hands it over when editing finishes (leaving it, or Enter) and the text
// changed; a multi-line edit when it loses the focus.
template <class Widget>
class EditView final : public ControlView {
    static constexpr bool one_line = std::is_same_v<Widget, QLineEdit>;

  public:
    EditView(host::Control& c, QWidget* parent, const Scale& s)
        : ControlView(c, new Widget(parent), s) {
        if constexpr (one_line) {
            // Enter hands the text over and presses the window's default button (查找).
            connect(edit(), &QLineEdit::returnPressed, this, [this] {
                const std::string text = typed();
                const QPointer<QLineEdit> field = edit();
                act([&] {
                    if (text != control().text() || !control().has_focus())
                        host::type(control(), text);
                    host::press_enter(control());
                });
                if (field.isNull()) return;
                show(host::Property::text);
                // The search may have hidden and shown the panel again, which moves Qt's focus
                // on: the clerk stays in the field.
                if (QLineEdit* f = field.data(); f != nullptr && f->isVisible())
                    f->setFocus(Qt::OtherFocusReason);
            });
            connect(edit(), &QLineEdit::editingFinished, this, [this] {
                // Focus leaving an edit the person did not change is no input.
                if (typed() == control().text()) return;
                hand_over();
            });
        } else {
            widget()->installEventFilter(this);
        }
        raise_getfocus_on_focus_in();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if constexpr (one_line) {
            return ControlView::eventFilter(watched, e);
        } else {
            if (e->type() == QEvent::FocusOut) hand_over();
            return false;
        }
    }
    [[nodiscard]] QPalette::ColorRole background_role() const override { return QPalette::Base; }
    [[nodiscard]] QPalette::ColorRole text_role() const override { return QPalette::Text; }
    void show(host::Property p) override {
        ControlView::show(p);
        if (p == host::Property::text) {
            const QString t = qs(control().text());
            if constexpr (one_line) {
                if (edit()->text() != t) edit()->setText(t);
            } else {
                if (edit()->toPlainText() != t) edit()->setPlainText(t);
            }
        }
    }

  private:
    Widget* edit() const { return static_cast<Widget*>(widget()); }
    [[nodiscard]] std::string typed() const {
        if constexpr (one_line) {
            return edit()->text().toStdString();
        } else {
            return edit()->toPlainText().toStdString();
        }
    }
    void hand_over() {
        const std::string text = typed();
        act([&] { host::type_and_leave(control(), text); });
        show(host::Property::text);
    }
};

// The entries and the selection of a drop-down list or a list box follow the model; a person's
// choice is handed to the runtime as a pick.
template <class Widget>
class ListView final : public ControlView {
  public:
    ListView(host::Control& c, QWidget* parent, const Scale& s)
        : ControlView(c, new Widget(parent), s) {
        if constexpr (std::is_same_v<Widget, QComboBox>) {
            connect(list(), &QComboBox::activated, this, [this](int i) { picked(i); });
        } else {
            // The selection, not the current row: a list box that gains the focus makes its
            // first entry current without choosing it.
            connect(list(), &QListWidget::itemSelectionChanged, this, [this] {
                const auto chosen = list()->selectedItems();
                if (!chosen.isEmpty()) picked(list()->row(chosen.front()));
            });
        }
        raise_getfocus_on_focus_in();
    }

  protected:
    [[nodiscard]] QPalette::ColorRole background_role() const override { return QPalette::Base; }
    [[nodiscard]] QPalette::ColorRole text_role() const override { return QPalette::Text; }
    void show(host::Property p) override {
        ControlView::show(p);
        if constexpr (std::is_same_v<Widget, QComboBox>) {
            // A drop-down list's height includes its opened list; closed, it is one line high.
            if (p == host::Property::position || p == host::Property::size) {
                const QRect r = list()->geometry();
                list()->resize(r.width(), std::min(r.height(), list()->sizeHint().height()));
            }
        }
        if (p == host::Property::items) {
            const QSignalBlocker quiet(list());
            list()->clear();
            for (const auto& item : model().items()) list()->addItem(qs(item));
            show_selection();
        } else if (p == host::Property::selection) {
            show_selection();
        }
    }

  private:
    Widget* list() const { return static_cast<Widget*>(widget()); }
    const host::ListControl& model() const {
        return static_cast<const host::ListControl&>(control());
    }
    void picked(int row) {
        if (row >= 0) act([&] { host::pick_index(control(), row + 1); });
        show_selection();
    }
    void show_selection() {
        const QSignalBlocker quiet(list());
        const int row = static_cast<int>(model().selectedindex()) - 1;
        if constexpr (std::is_same_v<Widget, QComboBox>) {
            list()->setCurrentIndex(row);
        } else {
            list()->setCurrentRow(row);
            if (row < 0) list()->clearSelection();
        }
    }
};

// A user object (or a window) is a plain container of its controls' widgets. The first control
// of the list lies on top, as the runtime stacks them.
class ContainerView final : public ControlView {
  public:
    ContainerView(host::Control& c, QWidget* parent, const Scale& s)
        : ControlView(c, new QWidget(parent), s) {
        const auto& uo = static_cast<const host::UserObject&>(c);
        std::vector<QWidget*> children;
        for (host::Control* child : uo.controls()) {
            children.push_back(ControlView::create(*child, widget(), s)->widget());
        }
        for (QWidget* w : children) w->lower();
    }
};

// What has no view of its own yet shows as an empty framed box where it stands.
class PlaceholderView final : public ControlView {
  public:
    PlaceholderView(host::Control& c, QWidget* parent, const Scale& s)
        : ControlView(c, new QFrame(parent), s) {
        static_cast<QFrame*>(widget())->setFrameShape(QFrame::StyledPanel);
    }
};

template <class View>
ControlView* make(host::Control& c, QWidget* parent, const Scale& s) {
    return new View(c, parent, s);
}

ControlView* make_default(host::Control& c, QWidget* parent, const Scale& s) {
    using T = host::ControlType;
    switch (c.type_of()) {
        case T::statictext:
            return make<LabelView>(c, parent, s);
        case T::groupbox:
            return make<GroupBoxView>(c, parent, s);
        case T::line:
            return make<LineView>(c, parent, s);
        case T::checkbox:
            return make<ButtonView<QCheckBox, host::CheckBox>>(c, parent, s);
        case T::radiobutton:
            return make<ButtonView<QRadioButton, host::RadioButton>>(c, parent, s);
        case T::singlelineedit:
        case T::editmask:
            return make<EditView<QLineEdit>>(c, parent, s);
        case T::multilineedit:
            return make<EditView<QPlainTextEdit>>(c, parent, s);
        case T::dropdownlistbox:
            return make<ListView<QComboBox>>(c, parent, s);
        case T::listbox:
            return make<ListView<QListWidget>>(c, parent, s);
        case T::picturebutton:
            return make<PushButtonView>(c, parent, s);
        case T::userobject:
        case T::window:
            return make<ContainerView>(c, parent, s);
        case T::datagrid:
            return make<PlaceholderView>(c, parent, s);
    }
    return make<PlaceholderView>(c, parent, s);
}

}  // namespace

ControlView* ControlView::create(host::Control& control, QWidget* parent, const Scale& scale) {
    const auto it = factories().find(control.type_of());
    ControlView* view = it != factories().end() ? it->second(control, parent, scale)
                                                : make_default(control, parent, scale);
    view->show_all();
    return view;
}

void ControlView::register_factory(host::ControlType type, Factory factory) {
    if (factory) {
        factories()[type] = std::move(factory);
    } else {
        factories().erase(type);
    }
}

ControlView* ControlView::of(const host::Control& control, const QWidget* root) {
    for (ControlView* v : root->findChildren<ControlView*>()) {
        if (&v->control() == &control) return v;
    }
    return nullptr;
}

}  // namespace ui
