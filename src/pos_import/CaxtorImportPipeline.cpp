#include "pos_import/CaxtorImportPipeline.h"

#include "pos_import/CaxtorImportPageState.h"

QCoro::Task<> runFullImport(std::shared_ptr<CaxtorImportPageState>) {
    co_return;
}
