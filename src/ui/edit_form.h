#pragma once

// The desktop form of the record edit window: every column of the record, labelled and grouped
// (职工, 配偶, 补贴), with input suited to each field. It holds no logic of its own: what the
// clerk types goes to the window's field controls through the user actions, 保存 (Ctrl+S) and
// 关闭 click the window's buttons, and the form shows what the window holds.

#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "host/control.h"

class QLineEdit;

namespace app {
class w_05_zginfo_edit_new;
}

namespace ui {

class EditForm final : public QWidget, private host::Observer {
    Q_OBJECT

  public:
    explicit EditForm(app::w_05_zginfo_edit_new& window, QWidget* parent = nullptr);
    ~EditForm() override;

    // The input of a column (its object name is the column's name); nullptr for none.
    [[nodiscard]] QLineEdit* input(const std::string& column) const;
    // 保存 and 关闭 as the buttons and Ctrl+S do them.
    void save();
    void close_record();
    // Hands every input whose text differs from its field control's to the window, as leaving
    // the input does; whatever ends the form calls this first so that no typed text is lost.
    void hand_over();
    // 修改记录: the record's edit history, newest first, in a dialog of its own.
    void show_history();

  private:
    void property_changed(host::Control& c, host::Property p) override;
    void destroyed(host::Control& c) override;
    void show_control(host::Control& c);

    app::w_05_zginfo_edit_new* m_window;
    std::map<host::Control*, QLineEdit*> m_inputs;
    std::vector<host::Subscription> m_subscriptions;
};

}  // namespace ui
