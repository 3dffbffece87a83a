#pragma once

#include <QDialog>
#include <memory>

class QComboBox;
class QPushButton;
class QVBoxLayout;
class RetaguardaCompanyDialogModel;

// "Conferir empresas do CADEMP": the main-company drop-down (more than one company), one card
// per company and "Cancelar" / "Confirmar empresas". Renders the model on every change and
// forwards edits, ticks, "Buscar" and the choice to it. Not closed by a click outside.
class RetaguardaCompanyDialog : public QDialog {
    Q_OBJECT
public:
    explicit RetaguardaCompanyDialog(std::shared_ptr<RetaguardaCompanyDialogModel> model,
                                     QWidget *parent = nullptr);

private:
    class CompanyCard;
    void render();

    std::shared_ptr<RetaguardaCompanyDialogModel> m_model;
    QComboBox *m_principal = nullptr;
    QList<CompanyCard *> m_cards;
    QPushButton *m_confirm = nullptr;
};
