/*
 * Words a failed request; `describe` is tested first because calling an empty std::function
 * throws.
 */
#include "hubpage/hubread.h"

QString HubFailureWording::sentence(const std::exception_ptr &error) const
{
    return leadIn + (describe ? describe(error) : hubErrorSentence(error));
}
