#pragma once

#include <QValidator>

namespace vantrel {

// A typing limit that leaves the program's own texts whole; QLineEdit's
// maxLength would cut those too.
class TypingLimit : public QValidator {
 public:
  TypingLimit(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
  State validate(QString& input, int&) const override {
    return input.size() <= limit_ ? Acceptable : Invalid;
  }

 private:
  int limit_;
};

}  // namespace vantrel
