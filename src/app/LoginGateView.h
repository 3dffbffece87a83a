#pragma once

#include <QWidget>

class HomeState;
class QLineEdit;
class QPushButton;

// The login form: read-only service URL, identifier, password and "Entrar".
class LoginGateView : public QWidget {
    Q_OBJECT

public:
    explicit LoginGateView(HomeState &state, QWidget *parent = nullptr);
    void render();

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    HomeState &m_state;
    QLineEdit *m_url;
    QLineEdit *m_identifier;
    QLineEdit *m_password;
    QPushButton *m_loginButton;
};
