// A controller bound to an initialised model of its own (on the heap: the
// model is about a megabyte), with helpers that put a receipt, payment
// means and payments in place the way the commands do.
#ifndef VELQARA_TESTS_FISCALDATA_DOCUMENT_CONTROLLER_FIXTURE_H_
#define VELQARA_TESTS_FISCALDATA_DOCUMENT_CONTROLLER_FIXTURE_H_

#include <memory>

#include <gtest/gtest.h>

#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/fiscal_values.h"

class DocumentControllerTest : public ::testing::Test {
 protected:
  DocumentControllerTest() : model_(new FiscalDataModel) {
    model_->Init(1);
    controller_.Init(model_.get());
  }

  Cupom* cupom() { return model_->GetCupom(); }

  // A fiscal receipt with one item of the given amount ("100,00").
  void OpenReceipt(const char* amount) {
    cupom()->Init();
    cupom()->AbreCupom(CUPOM_FISCAL, 0, 1, 10);
    ItemCupom item;
    item.Init();
    item.Setm_cTipoCalculo('A');
    item.Setm_Quantidade(1, 0);
    BigInt raw = Money(amount).nr;
    item.Setm_ValorUnitario(raw, 4);
    ASSERT_EQ(cupom()->InsereRegistroItem(item), 0);
    ASSERT_EQ(cupom()->GetTotal(), Money(amount));
  }

  void ProgramMeans(int index, const char* name, BOOL linked) {
    OwnModel own;  // the test's model: no other thread writes it
    ASSERT_EQ(controller_.BaseFormasPagamento_SetMeioPagamento(
                  index, linked, name, 15, 0),
              1);
  }

  // Means 0 "Dinheiro" (not linked) and 1 "Cartao" (linked to vouchers).
  void ProgramCashAndCard() {
    ProgramMeans(0, "Dinheiro", 0);
    ProgramMeans(1, "Cartao", 1);
  }

  // A payment the way the payment command makes it: checked, then applied.
  void Pay(int means, const char* amount, int instalments) {
    OwnModel own;  // the test's model: no other thread writes it
    EErrorType error = ERR_UNKNOWN;
    ASSERT_EQ(controller_.Cupom_CheckEfetuaPagamento(means, Money(amount),
                                                     instalments, &error),
              1)
        << error;
    ASSERT_EQ(controller_.Cupom_EfetuaPagamento(means, Money(amount),
                                                instalments, 3),
              1);
  }

  int Ncn() { return controller_.Contador_Get(COUNTER_NCN); }

  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController controller_;
};

#endif  // VELQARA_TESTS_FISCALDATA_DOCUMENT_CONTROLLER_FIXTURE_H_
