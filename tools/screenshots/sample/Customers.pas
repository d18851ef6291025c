unit Customers;

interface

uses
  Classes, SysUtils;

type
  (* A customer as the address book keeps it. The number is unique and
     never reused, even after the customer is deleted. *)
  TCustomer = class
  private
    FNumber: Integer;
    FName: string;
    FCity: string;
  public
    constructor Create(ANumber: Integer; const AName, ACity: string);
    property Number: Integer read FNumber;
    property Name: string read FName write FName;
    property City: string read FCity write FCity;
  end;

  TCustomerList = class(TList)
  public
    function Find(ANumber: Integer): TCustomer;
  end;

implementation

constructor TCustomer.Create(ANumber: Integer; const AName, ACity: string);
begin
  inherited Create;
  FNumber := ANumber;
  FName := AName;
  FCity := ACity;
end;

function TCustomerList.Find(ANumber: Integer): TCustomer;
var
  I: Integer;
begin
  for I := 0 to Count - 1 do
    if TCustomer(Items[I]).Number = ANumber then
    begin
      Result := TCustomer(Items[I]);
      Exit;
    end;
  Result := nil; // not found
end;

end.
