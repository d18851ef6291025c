unit ReportPrinter;

interface

uses
  Classes, Printers, Invoices;

procedure PrintInvoice(AInvoice: TInvoice);
procedure PrintOpenItems(ABook: TInvoiceBook);

implementation

uses
  SysUtils, Graphics;

const
  Margin = 200; { in printer pixels }

procedure PrintHeader(const ATitle: string);
begin
  Printer.Canvas.Font.Size := 14;
  Printer.Canvas.TextOut(Margin, Margin, ATitle);
  Printer.Canvas.Font.Size := 10;
end;

procedure PrintInvoice(AInvoice: TInvoice);
begin
  Printer.BeginDoc;
  try
    PrintHeader('Invoice ' + AInvoice.Number);
    Printer.Canvas.TextOut(Margin, Margin * 2, AInvoice.Customer.Name);
    Printer.Canvas.TextOut(Margin, Margin * 3, FormatFloat('0.00', AInvoice.Total));
  finally
    Printer.EndDoc;
  end;
end;

procedure PrintOpenItems(ABook: TInvoiceBook);
var
  I, Y: Integer;
begin
  Printer.BeginDoc;
  try
    PrintHeader('Open items');
    Y := Margin * 2;
    for I := 0 to ABook.Count - 1 do
      if not ABook[I].Paid then
      begin
        Printer.Canvas.TextOut(Margin, Y, ABook[I].Number);
        Inc(Y, Margin div 2);
      end;
  finally
    Printer.EndDoc;
  end;
end;

end.
