#pragma once

// The record edit window drawn as a sheet: for now a read-only form of the record's fields, in
// the order the window holds them.

#include "app/w_05_zginfo_edit_new.h"
#include "ui/window_sheet.h"

class QFormLayout;

namespace ui {

class EditSheet final : public WindowSheet {
  public:
    explicit EditSheet(app::w_05_zginfo_edit_new& window, const Scale& scale = {},
                       QWidget* parent = nullptr);

    // Shows the record the window holds now (a double-click hands it another one).
    void refresh() override;
    // The field's text as shown; empty when there is no such field.
    [[nodiscard]] QString field_text(const QString& name) const;

  private:
    app::w_05_zginfo_edit_new* m_edit;
    QFormLayout* m_form;
    int m_shown_retrievals = -1;
};

}  // namespace ui
