/*
 * Turns request() into polishing() through Qt Quick's polish step.
 */
#include "polishstep.h"

PolishStep::PolishStep(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void PolishStep::request()
{
    polish();
}

void PolishStep::updatePolish()
{
    emit polishing();
}
