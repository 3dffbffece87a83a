#pragma once

#include "components/PreviewButtonRow.h"

#include <QWidget>
#include <functional>

class CaxtorImportPageState;
class ProfileSelector;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class FlowLayout;

// The finished reading of a Caxtor database with the import choices: the company, the import
// type and stock option, the service address and token, the counts, the warning while stage 1
// runs, and the row with "Voltar" and "Iniciar importacao". Built once; render() updates it
// from the state and showReading() rebuilds the parts that belong to one reading.
class PreviewPanel : public QWidget {
    Q_OBJECT
public:
    PreviewPanel(CaxtorImportPageState &state, std::function<void()> back,
                 QWidget *parent = nullptr);

    // The company lines and count tiles of the state's current reading.
    void showReading();
    void render();

private:
    QWidget *buildCompanySection();
    QWidget *buildProfileSection();
    QWidget *buildRetaguardaSection();
    QWidget *buildCountsSection();
    QWidget *buildImportWarning();
    QWidget *buildButtonRow();

    CaxtorImportPageState &m_state;
    std::function<void()> m_back;

    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_companyLines = nullptr;
    ProfileSelector *m_profileSelector = nullptr;
    QCheckBox *m_stockCheckBox = nullptr;
    QLabel *m_stockHint = nullptr;
    QLabel *m_profileNote = nullptr;
    QLineEdit *m_urlEdit = nullptr;
    QLineEdit *m_tokenEdit = nullptr;
    FlowLayout *m_countTiles = nullptr;
    QWidget *m_importWarning = nullptr;
    PreviewButtonRow m_buttons;
};
