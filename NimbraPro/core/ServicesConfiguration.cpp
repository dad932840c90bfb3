#include "ServicesConfiguration.h"

namespace NimbraPro {

ServicesConfiguration &ServicesConfiguration::shared()
{
    static ServicesConfiguration configuration;
    return configuration;
}

} // namespace NimbraPro
