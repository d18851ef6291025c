unit Tax;

// Value added tax. One rate for everything: the shop sells books only.

interface

const
  TaxRate = 0.07;

function WithTax(ANet: Currency): Currency;
function TaxOf(ANet: Currency): Currency;

implementation

function WithTax(ANet: Currency): Currency;
begin
  Result := ANet + TaxOf(ANet);
end;

function TaxOf(ANet: Currency): Currency;
begin
  // rounded to whole cents, half up
  Result := Round(ANet * TaxRate * 100) / 100;
end;

end.
