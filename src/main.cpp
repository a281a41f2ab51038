// Tarvel: where Chinese mobile numbers are registered, looked up in bulk.
#include "app/Startup.h"

int main(int argc, char** argv)
{
    return tarvel::app::run(argc, argv);
}
