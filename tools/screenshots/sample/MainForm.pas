unit MainForm;

{ The invoice list: one row per open invoice, totals in the status bar. }

interface

uses
  Windows, Messages, SysUtils, Classes, Controls, Forms, ComCtrls, Menus,
  Customers, Invoices;

type
  TFrmInvoices = class(TForm)
    lvInvoices: TListView;
    sbStatus: TStatusBar;
    mnuMain: TMainMenu;
    procedure FormCreate(Sender: TObject);
    procedure FormDestroy(Sender: TObject);
  private
    FBook: TInvoiceBook;
    procedure FillList;
    procedure ShowTotals;
  end;

var
  FrmInvoices: TFrmInvoices;

implementation

{$R *.dfm}

procedure TFrmInvoices.FormCreate(Sender: TObject);
begin
  FBook := TInvoiceBook.Create;
  FBook.LoadFromFile(ChangeFileExt(Application.ExeName, '.dat')); // next to the program
  FillList;
  ShowTotals;
end;

procedure TFrmInvoices.FormDestroy(Sender: TObject);
begin
  FBook.Free;
end;

procedure TFrmInvoices.FillList;
var
  I: Integer;
  Item: TListItem;
begin
  lvInvoices.Items.BeginUpdate;
  try
    lvInvoices.Items.Clear;
    for I := 0 to FBook.Count - 1 do
    begin
      Item := lvInvoices.Items.Add;
      Item.Caption := FBook[I].Number;
      Item.SubItems.Add(FBook[I].Customer.Name);
      Item.SubItems.Add(FormatFloat('0.00', FBook[I].Total));
    end;
  finally
    lvInvoices.Items.EndUpdate;
  end;
end;

procedure TFrmInvoices.ShowTotals;
begin
  // open amount over all invoices
  sbStatus.SimpleText := Format('%d invoices, %.2f open', [FBook.Count, FBook.OpenAmount]);
end;

end.
