#pragma once

// The record edit window drawn as a sheet: the edit form of its fields, 保存 and 关闭.

#include "app/w_05_zginfo_edit_new.h"
#include "ui/window_sheet.h"

namespace ui {

class EditForm;

class EditSheet final : public WindowSheet {
  public:
    explicit EditSheet(app::w_05_zginfo_edit_new& window, const Scale& scale = {},
                       QWidget* parent = nullptr);

    // The field's text as shown; empty when there is no such field.
    [[nodiscard]] QString field_text(const QString& name) const;
    [[nodiscard]] EditForm& form() const { return *m_form; }

  protected:
    // The close box hands over what was typed before the window is asked.
    void closeEvent(QCloseEvent* e) override;

  private:
    EditForm* m_form;
};

}  // namespace ui
