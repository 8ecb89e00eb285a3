#include "ui/window_sheet.h"

#include <algorithm>
#include <vector>

#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QResizeEvent>

#include "host/user_actions.h"
#include "ui/control_view.h"

namespace ui {

namespace {

// The widgets of an object's controls in the keyboard's tab order: by each control's tab order,
// equal ones in control-list order, a user object's own controls where the object stands. A
// control with tab order 0 is left out, unless none of its siblings has one (a panel designed
// without tab orders is walked in control-list order).
void tab_sequence(const host::UserObject& object, const QWidget* root, std::vector<QWidget*>& out) {
    std::vector<host::Control*> controls = object.controls();
    const bool ordered = std::any_of(controls.begin(), controls.end(),
                                     [](const host::Control* c) { return c->taborder() > 0; });
    if (ordered) {
        std::erase_if(controls, [](const host::Control* c) { return c->taborder() == 0; });
        std::stable_sort(controls.begin(), controls.end(),
                         [](const host::Control* a, const host::Control* b) {
                             return a->taborder() < b->taborder();
                         });
    }
    for (const host::Control* c : controls) {
        if (const auto* uo = dynamic_cast<const host::UserObject*>(c)) {
            tab_sequence(*uo, root, out);
            continue;
        }
        const ControlView* view = ControlView::of(*c, root);
        if (view == nullptr) continue;
        QWidget* w =
            view->widget()->focusProxy() != nullptr ? view->widget()->focusProxy() : view->widget();
        if (w->focusPolicy() != Qt::NoFocus) out.push_back(w);
    }
}

}  // namespace

WindowSheet::WindowSheet(host::Window& window, const Scale& scale, bool draw_controls,
                         QWidget* parent)
    : QWidget(parent),
      m_window{&window},
      m_scale{scale},
      m_link{window,
             [this](host::Property p) {
                 if (p == host::Property::title)
                     setWindowTitle(QString::fromStdString(m_window->title()));
             },
             [this] { window_gone(); }} {
    setObjectName(QString::fromStdString(window.name()));
    setWindowTitle(QString::fromStdString(window.title()));
    if (draw_controls) {
        m_view = ControlView::create(window, this, scale);
        std::vector<QWidget*> sequence;
        tab_sequence(window, this, sequence);
        for (std::size_t i = 1; i < sequence.size(); ++i)
            QWidget::setTabOrder(sequence[i - 1], sequence[i]);
        // Never smaller than designed: 层叠 and 平铺 leave every control reachable, and the
        // workspace scrolls to what lies beyond the frame.
        setMinimumSize(sizeHint());
    }
    resize(sizeHint());
}

WindowSheet::~WindowSheet() {
    // The controls' widgets listen to the window: they go while it still exists.
    if (m_view != nullptr) delete m_view->widget();
}

QSize WindowSheet::sizeHint() const {
    if (!m_link.alive()) return QWidget::sizeHint();
    return {m_scale.to_px(m_window->width()), m_scale.to_px(m_window->height())};
}

void WindowSheet::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    host::Window* w = window();
    // A sheet that draws the window its own way keeps the window's layout size.
    if (w == nullptr || !w->is_open() || m_view == nullptr) return;
    const int width = m_scale.to_units(e->size().width());
    const int height = m_scale.to_units(e->size().height());
    // The sheet taking the size the window already has is no resize of the person's.
    if (m_scale.to_px(w->width()) == e->size().width() &&
        m_scale.to_px(w->height()) == e->size().height()) {
        return;
    }
    act([&] { host::resize(*w, width, height); });
}

void WindowSheet::closeEvent(QCloseEvent* e) {
    host::Window* w = window();
    if (w != nullptr && w->is_open()) act([&] { host::close(*w); });
    // A window that stays open (its close script kept it) keeps its sheet.
    if (window() != nullptr && window()->is_open()) {
        e->ignore();
        return;
    }
    e->accept();
}

void WindowSheet::window_gone() {
    // The runtime is in the middle of destroying the window: the sheet goes once the event
    // loop comes back, so no widget is taken away under the code that is telling it.
    if (m_view != nullptr) m_view = nullptr;  // the controls' widgets delete themselves
    QWidget* target = parentWidget() != nullptr ? parentWidget() : this;
    QMetaObject::invokeMethod(target, &QWidget::close, Qt::QueuedConnection);
}

}  // namespace ui
