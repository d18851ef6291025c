program Invoicer;

uses
  Forms,
  MainForm in 'MainForm.pas' {FrmInvoices},
  Customers in 'Customers.pas',
  Invoices in 'Invoices.pas',
  Tax in 'Common/Tax.pas',
  ReportPrinter in 'Reports/ReportPrinter.pas';

{$R *.res}

begin
  Application.Initialize;
  Application.Title := 'Invoicer';
  Application.CreateForm(TFrmInvoices, FrmInvoices);
  Application.Run;
end.
