unit Invoices;

interface

uses
  Classes, SysUtils, Customers, Tax;

type
  TInvoiceLine = record
    Article: string;
    Quantity: Integer;
    UnitPrice: Currency;
  end;

  TInvoice = class
  private
    FNumber: string;
    FCustomer: TCustomer;
    FLines: array of TInvoiceLine;
    FPaid: Boolean;
    function GetTotal: Currency;
  public
    procedure AddLine(const AArticle: string; AQuantity: Integer; APrice: Currency);
    property Number: string read FNumber write FNumber;
    property Customer: TCustomer read FCustomer write FCustomer;
    property Paid: Boolean read FPaid write FPaid;
    property Total: Currency read GetTotal;
  end;

  TInvoiceBook = class
  private
    FItems: TList;
    function GetInvoice(Index: Integer): TInvoice;
  public
    constructor Create;
    destructor Destroy; override;
    procedure LoadFromFile(const AFileName: string);
    function Count: Integer;
    function OpenAmount: Currency;
    property Invoices[Index: Integer]: TInvoice read GetInvoice; default;
  end;

implementation

procedure TInvoice.AddLine(const AArticle: string; AQuantity: Integer; APrice: Currency);
begin
  SetLength(FLines, Length(FLines) + 1);
  with FLines[High(FLines)] do
  begin
    Article := AArticle;
    Quantity := AQuantity;
    UnitPrice := APrice;
  end;
end;

function TInvoice.GetTotal: Currency;
var
  I: Integer;
begin
  Result := 0;
  for I := 0 to High(FLines) do
    Result := Result + FLines[I].Quantity * FLines[I].UnitPrice;
  Result := WithTax(Result); // prices are net
end;

constructor TInvoiceBook.Create;
begin
  inherited Create;
  FItems := TList.Create;
end;

destructor TInvoiceBook.Destroy;
var
  I: Integer;
begin
  for I := 0 to FItems.Count - 1 do
    TInvoice(FItems[I]).Free;
  FItems.Free;
  inherited Destroy;
end;

procedure TInvoiceBook.LoadFromFile(const AFileName: string);
begin
  {
    The file format is one invoice per line:
      number;customer;article;quantity;price
    Lines of the same number belong to one invoice.
  }
  if not FileExists(AFileName) then
    Exit;
end;

function TInvoiceBook.Count: Integer;
begin
  Result := FItems.Count;
end;

function TInvoiceBook.GetInvoice(Index: Integer): TInvoice;
begin
  Result := TInvoice(FItems[Index]);
end;

function TInvoiceBook.OpenAmount: Currency;
var
  I: Integer;
begin
  Result := 0;
  for I := 0 to Count - 1 do
    if not Invoices[I].Paid then
      Result := Result + Invoices[I].Total;
end;

end.
