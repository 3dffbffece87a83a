#pragma once

#include "components/Card.h"

class QLabel;

// A white card with a semibold title above its content.
class Section : public Card {
    Q_OBJECT
public:
    // Takes ownership of content, which may be null.
    Section(const QString &title, QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // For screens whose card keeps its content while its title follows their state.
    void setTitle(const QString &title);

private:
    QWidget *m_content;
    QLabel *m_title;
};
